/*
 * Supplies a base class with one virtual handler per application message code. Each default
 * handler ignores its pointer argument and returns kRetOK. An application derives from it and
 * overrides only the messages it reacts to.
 */
#pragma once
// The application framework: one handler per application message, each doing
// nothing unless the application overrides it.

#include "AcTypes.h"

class AcRxDbxApp {
 public:
  // Virtual, so deleting an application object through a base pointer also runs the derived
  // destructor.
  virtual ~AcRxDbxApp() = default;

  virtual AcRx::AppRetCode On_kInitAppMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kUnloadAppMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kLoadDwgMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kUnloadDwgMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kInvkSubrMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kCfgMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kEndMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kQuitMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kSaveMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kDependencyMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kNoDependencyMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kOleUnloadAppMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kPreQuitMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kInitDialogMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kEndDialogMsg(void*) { return AcRx::kRetOK; }
  virtual AcRx::AppRetCode On_kNullMsg(void*) { return AcRx::kRetOK; }
};

// Adds nothing to AcRxDbxApp, so both classes offer the same handlers and defaults.
class AcRxArxApp : public AcRxDbxApp {};
