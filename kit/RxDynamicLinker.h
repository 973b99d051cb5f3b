#pragma once
// Loads and unloads modules by name, resolving names against the static module table.

#include <memory>

#include "RxModule.h"

struct OdRxStaticModuleEntry;

class OdRxDynamicLinker {
 public:
  explicit OdRxDynamicLinker(const OdRxStaticModuleEntry* table);
  ~OdRxDynamicLinker();
  OdRxDynamicLinker(const OdRxDynamicLinker&) = delete;
  OdRxDynamicLinker& operator=(const OdRxDynamicLinker&) = delete;

  // The module with one reference. The first load creates and initialises it; later
  // loads give the same object. An unresolved name gives an empty pointer when silent,
  // else raises OdError_FileNotFound.
  OdRxModulePtr loadModule(const OdString& moduleName, bool silent = true);
  // As loadModule, not silent by default.
  OdRxModulePtr loadApp(const OdString& appName, bool silent = false);
  // Unloads the module unless it is locked (referenced by anyone but the linker).
  // Returns whether it was unloaded.
  bool unloadModule(const OdString& moduleName);
  // The loaded module of that name with a reference, or empty.
  OdRxModulePtr getModule(const OdString& moduleName) const;
  bool isModuleLoaded(const OdString& moduleName) const;
  int numModules() const;

  // Unloads every module, most recent first; raises OdError naming a module that stays locked.
  void unloadAll();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
