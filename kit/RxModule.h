#pragma once
// Modules: objects the dynamic linker creates by name, initialises and deletes.

#include "OdSmartPtr.h"

class OdRxModule : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdRxModule);

  // Called by the linker after it created the module, and before it deletes it.
  virtual void initApp() = 0;
  virtual void uninitApp() = 0;
  virtual OdString moduleName() const = 0;
  // Deletes the module; only the linker calls it, when it unloads the module.
  virtual void deleteModule() = 0;
};

typedef OdSmartPtr<OdRxModule> OdRxModulePtr;
