/*
 * Keeps one process-wide map from UTF-8 file names to entries holding a scope, a kind and an
 * optional hold, all guarded by a single mutex. Scope ids come from an atomic counter, and the
 * current scope lives in a thread-local that OdTempFileScope sets and restores and Joined borrows
 * on other threads. Names enter through odTempFileNamed and leave through the Gone and Committed
 * calls, or all at once through odTakeTempFileNames.
 */
#include "TempFileRegistry.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "FileSystem.h"

namespace {

struct Entry {
  // 0 marks a name listed outside every scope, which happens only while tracking is on.
  OdUInt64 scope = 0;
  OdTempFileKind kind = OdTempFileKind::kScratch;
  std::shared_ptr<void> hold;
};

struct Registry {
  std::atomic<bool> tracking{false};
  std::atomic<bool> resultInPlace{false};
  // Starts at 1 so that 0 keeps meaning no scope.
  std::atomic<OdUInt64> nextScope{1};
  std::mutex mutex;
  std::unordered_map<std::string, Entry> names;
};

// Never destroyed: a stop request may still come while the process ends.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

thread_local OdUInt64 t_scope = 0;

// Strikes the name off; the hold goes once the lock is let go, since letting go of it may take
// the system a while (it may delete the file).
void strikeOff(const std::string& name) {
  Registry& r = registry();
  std::shared_ptr<void> hold;
  {
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.names.find(name);
    if (it == r.names.end()) return;
    // Moved out under the lock; the local dies only on return, after the lock's block has closed.
    hold = std::move(it->second.hold);
    r.names.erase(it);
  }
}

}  // namespace

void odTrackTempFiles() { registry().tracking = true; }

void odTempFileNamed(const OdString& path, OdTempFileKind kind) {
  Registry& r = registry();
  const OdUInt64 scope = t_scope;
  // With tracking off, an unscoped name is not listed, so a later odTempFileGone for it finds
  // nothing.
  if (scope == 0 && !r.tracking.load(std::memory_order_relaxed)) return;
  std::string native = path.toUtf8();
  const std::lock_guard<std::mutex> lock(r.mutex);
  // A name already listed keeps its entry and hold; only its scope and kind take this call's
  // values.
  Entry& entry = r.names[std::move(native)];
  entry.scope = scope;
  entry.kind = kind;
}

void odTempFileGone(const std::string& nativePath) { strikeOff(nativePath); }

void odTempFileGone(const OdString& path) { strikeOff(path.toUtf8()); }

void odTempFileCommitted(const std::string& nativePath) {
  strikeOff(nativePath);
  registry().resultInPlace = true;
}

bool odRunResultInPlace() { return registry().resultInPlace.load(); }

bool odIsScratchFile(const OdString& path) {
  Registry& r = registry();
  const std::string name = path.toUtf8();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.names.find(name);
  return it != r.names.end() && it->second.kind == OdTempFileKind::kScratch;
}

bool odHoldTempFile(const OdString& path, std::shared_ptr<void> hold) {
  Registry& r = registry();
  const std::string name = path.toUtf8();
  {
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.names.find(name);
    // A second hold on a held name is refused, and the rejected hold is released as this function
    // returns.
    if (it != r.names.end() && !it->second.hold) {
      it->second.hold = std::move(hold);
      return true;
    }
  }
  return false;
}

bool odTempFileHeld(const OdString& path) {
  Registry& r = registry();
  const std::string name = path.toUtf8();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.names.find(name);
  return it != r.names.end() && it->second.hold != nullptr;
}

std::shared_ptr<void> odTakeTempFileHold(const OdString& path) {
  Registry& r = registry();
  const std::string name = path.toUtf8();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.names.find(name);
  // Moving out empties the entry's hold, so odTempFileHeld turns false while the name stays
  // listed.
  return it == r.names.end() ? nullptr : std::move(it->second.hold);
}

std::vector<std::string> odTakeTempFileNames() {
  Registry& r = registry();
  std::vector<std::string> names;
  std::unordered_map<std::string, Entry> taken;
  {
    const std::lock_guard<std::mutex> lock(r.mutex);
    // The registry is emptied in one step; the taken entries, holds included, are destroyed after
    // the lock is released.
    taken.swap(r.names);
  }
  names.reserve(taken.size());
  for (const auto& name : taken) names.push_back(name.first);
  return names;
}

// Example: made while scope 3 is current, a scope takes the next id, say 5, remembers 3 and makes
// 5 current.
OdTempFileScope::OdTempFileScope() : m_id(registry().nextScope++), m_enclosing(t_scope) { t_scope = m_id; }

OdTempFileScope::~OdTempFileScope() {
  t_scope = m_enclosing;
  try {
    removeFiles();
  } catch (...) {
    // No memory to list them while a failure passes: they stay, for the enclosing scope to remove.
  }
  // What could not be removed is the enclosing run's to name, or stays for a stop request.
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  // In the example, entries still marked 5 become 3's; without an enclosing scope they get 0.
  for (auto& name : r.names)
    if (name.second.scope == m_id) name.second.scope = m_enclosing;
}

std::vector<OdString> OdTempFileScope::removeFiles() {
  Registry& r = registry();
  std::vector<std::string> listed;
  {
    // Names are only copied under the lock; the removals below run without it.
    const std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& name : r.names)
      if (name.second.scope == m_id) listed.push_back(name.first);
  }
  std::vector<OdString> stayed;
  for (const std::string& name : listed) {
    const OdString path(name, CP_UTF_8);
    // A path whose removal fails is returned; removeFiles itself erases no entry.
    if (!odRemoveTempFile(path)) stayed.push_back(path);
  }
  return stayed;
}

OdUInt64 OdTempFileScope::current() { return t_scope; }

// Nested Joined objects must end in reverse order, since each restores the scope it found.
OdTempFileScope::Joined::Joined(OdUInt64 scope) : m_previous(t_scope) { t_scope = scope; }

OdTempFileScope::Joined::~Joined() { t_scope = m_previous; }
