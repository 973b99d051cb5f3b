/*
 * Hands out selection-set names whose first element is a counter key into a map of id lists, so
 * lookup and release read only name[0].
 */
#include "SelectionSets.h"

namespace acadhost {

void SelectionSets::create(const std::vector<AcDbObjectId>& ids, ads_name name) {
  // Keys start at 1 and are never reused, so a released name never names a later set.
  const int64_t key = m_next++;
  m_sets[key] = ids;
  name[0] = key;
  name[1] = 0;
}

bool SelectionSets::release(const ads_name name) { return m_sets.erase(name[0]) > 0; }

const std::vector<AcDbObjectId>* SelectionSets::find(const ads_name name) const {
  const auto it = m_sets.find(name[0]);
  return it == m_sets.end() ? nullptr : &it->second;
}

}  // namespace acadhost
