#pragma once
// Selection sets handed out by acedSSGet until acedSSFree releases them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AcDbObject.h"

namespace acadhost {

class SelectionSets {
 public:
  struct Request {
    std::wstring mode;
    int result;
  };

  // Fills name with a new set holding ids.
  void create(const std::vector<AcDbObjectId>& ids, ads_name name);
  bool release(const ads_name name);
  // Null when name names no live set.
  const std::vector<AcDbObjectId>* find(const ads_name name) const;
  size_t liveCount() const { return m_sets.size(); }

  // Every acedSSGet call with its mode and result, oldest first.
  void record(const std::wstring& mode, int result) { m_requests.push_back({mode, result}); }
  const std::vector<Request>& requests() const { return m_requests; }

 private:
  std::map<int64_t, std::vector<AcDbObjectId>> m_sets;
  int64_t m_next = 1;
  std::vector<Request> m_requests;
};

}  // namespace acadhost
