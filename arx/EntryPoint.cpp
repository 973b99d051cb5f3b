// The module's exports: the DLL entry, and the entry point AutoCAD sends
// application messages to.

#include "MoorpinApp.h"

namespace {

CMoorpinApp theApp;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) KeepModuleHandle(instance);
  return TRUE;
}

extern "C" AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode message, void* packet) {
  return DispatchAppMessage(theApp, message, packet);
}
