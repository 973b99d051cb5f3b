#include "TempFileRegistry.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace {

struct Registry {
  std::atomic<bool> tracking{false};
  std::mutex mutex;
  std::unordered_set<std::string> names;
};

// Never destroyed: a stop request may still come while the process ends.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace

void odTrackTempFiles() { registry().tracking = true; }

void odTempFileNamed(const OdString& path) {
  Registry& r = registry();
  if (!r.tracking.load(std::memory_order_relaxed)) return;
  std::string native = path.toUtf8();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.names.insert(std::move(native));
}

void odTempFileGone(const std::string& nativePath) {
  Registry& r = registry();
  if (!r.tracking.load(std::memory_order_relaxed)) return;
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.names.erase(nativePath);
}

void odTempFileGone(const OdString& path) {
  if (registry().tracking.load(std::memory_order_relaxed)) odTempFileGone(path.toUtf8());
}

std::vector<std::string> odTakeTempFileNames() {
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::string> names(r.names.begin(), r.names.end());
  r.names.clear();
  return names;
}
