/*
 * Keeps the modules loaded from a static table of creators, in load order, under one recursive
 * lock. Names resolve to table entries. A module is created and initialised on its first load, and
 * it is unloaded only while the linker holds its sole reference. Bulk unloading goes from the most
 * recent module back.
 */
#include "RxDynamicLinker.h"

#include <mutex>
#include <vector>

#include "OdErrorTypes.h"
#include "RxStaticModule.h"

namespace {

const wchar_t* const kModuleExtension = L".tx";

struct LoadedModule {
  const OdRxStaticModuleEntry* entry;
  OdRxModule* module;  // holds the linker's reference; deleted through deleteModule
};

}  // namespace

struct OdRxDynamicLinker::State {
  const OdRxStaticModuleEntry* table;
  std::vector<LoadedModule> loaded;
  // Recursive: a module's initApp may load further modules.
  mutable std::recursive_mutex mutex;

  const OdRxStaticModuleEntry* resolve(const OdString& name) const {
    if (!table) return nullptr;
    // The table ends at the first entry whose name is null or empty.
    for (const OdRxStaticModuleEntry* entry = table; entry->name && entry->name[0] != L'\0'; ++entry) {
      const OdString entryName(entry->name);
      // "Name" and "Name.tx" resolve to the same entry; the comparison is exact, case included.
      if (name == entryName || name == entryName + kModuleExtension) return entry;
    }
    return nullptr;
  }

  std::vector<LoadedModule>::iterator find(const OdRxStaticModuleEntry* entry) {
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
      if (it->entry == entry) return it;
    }
    return loaded.end();
  }

  // The linker's own reference counts as one, so any holder outside the linker makes the module
  // locked.
  static bool isLocked(const LoadedModule& m) { return m.module->numRefs() > 1; }

  static void destroy(const LoadedModule& m) {
    m.module->uninitApp();
    m.module->release();
    m.module->deleteModule();
  }

  // The module joins the list only after initApp returns, so modules it loads during initApp come
  // earlier and are unloaded after it. A throwing initApp drops the reference and deletes the
  // module before the error goes on.
  OdRxModule* create(const OdRxStaticModuleEntry* entry, const OdString& requestedName) {
    OdRxModule* const module = entry->creator(requestedName);
    if (!module) return nullptr;
    module->addRef();
    try {
      module->initApp();
    } catch (...) {
      module->release();
      module->deleteModule();
      throw;
    }
    loaded.push_back(LoadedModule{entry, module});
    return module;
  }

  // Unloads the most recent unlocked module; false when none could go.
  bool unloadOneUnlocked() {
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
      if (isLocked(*it)) continue;
      const LoadedModule m = *it;
      // The element is copied first because erasing invalidates it; std::next(it).base() is the
      // forward iterator to that same element.
      loaded.erase(std::next(it).base());
      destroy(m);
      return true;
    }
    return false;
  }
};

OdRxDynamicLinker::OdRxDynamicLinker(const OdRxStaticModuleEntry* table) : m_state(new State{table, {}, {}}) {}

// Modules that stay locked are left loaded, without an error.
OdRxDynamicLinker::~OdRxDynamicLinker() {
  std::lock_guard<std::recursive_mutex> lock(m_state->mutex);
  while (m_state->unloadOneUnlocked()) {
  }
}

OdRxModulePtr OdRxDynamicLinker::loadModule(const OdString& moduleName, bool silent) {
  std::lock_guard<std::recursive_mutex> lock(m_state->mutex);
  const OdRxStaticModuleEntry* const entry = m_state->resolve(moduleName);
  if (entry) {
    const auto it = m_state->find(entry);
    // The returned holder adds a reference, so the module counts as locked while the caller keeps
    // it.
    if (it != m_state->loaded.end()) return OdRxModulePtr(it->module);
    if (OdRxModule* const module = m_state->create(entry, moduleName)) return OdRxModulePtr(module);
  }
  if (silent) return OdRxModulePtr();
  // Reached both for a name not in the table and for a creator that returned null.
  throw OdError_FileNotFound(moduleName);
}

OdRxModulePtr OdRxDynamicLinker::loadApp(const OdString& appName, bool silent) { return loadModule(appName, silent); }

bool OdRxDynamicLinker::unloadModule(const OdString& moduleName) {
  std::lock_guard<std::recursive_mutex> lock(m_state->mutex);
  // An unresolved name gives a null entry, which find never matches, so the result is false.
  const auto it = m_state->find(m_state->resolve(moduleName));
  if (it == m_state->loaded.end() || State::isLocked(*it)) return false;
  const LoadedModule m = *it;
  m_state->loaded.erase(it);
  State::destroy(m);
  return true;
}

OdRxModulePtr OdRxDynamicLinker::getModule(const OdString& moduleName) const {
  std::lock_guard<std::recursive_mutex> lock(m_state->mutex);
  const OdRxStaticModuleEntry* const entry = m_state->resolve(moduleName);
  for (const LoadedModule& m : m_state->loaded) {
    if (entry && m.entry == entry) return OdRxModulePtr(m.module);
  }
  return OdRxModulePtr();
}

bool OdRxDynamicLinker::isModuleLoaded(const OdString& moduleName) const { return !getModule(moduleName).isNull(); }

int OdRxDynamicLinker::numModules() const {
  std::lock_guard<std::recursive_mutex> lock(m_state->mutex);
  return static_cast<int>(m_state->loaded.size());
}

void OdRxDynamicLinker::unloadAll() {
  std::lock_guard<std::recursive_mutex> lock(m_state->mutex);
  while (m_state->unloadOneUnlocked()) {
  }
  if (!m_state->loaded.empty()) {
    throw OdError(L"Module \"" + m_state->loaded.back().module->moduleName() +
                  L"\" is still referenced and cannot be unloaded");
  }
}
