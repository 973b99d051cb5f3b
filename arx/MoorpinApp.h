#pragma once
// The plug-in's application object: a handler per application message.

#include <atomic>

#include "AcRxArxApp.h"
#include "WinHost.h"

class CMoorpinApp : public AcRxArxApp {
 public:
  AcRx::AppRetCode On_kInitAppMsg(void* packet) override;
  AcRx::AppRetCode On_kUnloadAppMsg(void* packet) override;
  AcRx::AppRetCode On_kLoadDwgMsg(void* packet) override;
  AcRx::AppRetCode On_kUnloadDwgMsg(void* packet) override;
  AcRx::AppRetCode On_kInvkSubrMsg(void* packet) override;

 private:
  HINSTANCE m_module = nullptr;
  const bool m_unlock = true;    // AutoCAD may unload the application
  const bool m_mdiAware = true;  // works with several open drawings
  std::atomic<bool> timerStarted{false};
};

// Hands message codes 0-15 to the application's handler of that code; any
// other code returns kRetOK at once.
AcRx::AppRetCode DispatchAppMessage(AcRxDbxApp& app, AcRx::AppMsgCode code, void* packet);

// The module handle the DLL entry received at process attach.
void KeepModuleHandle(HINSTANCE module);
HINSTANCE KeptModuleHandle();
