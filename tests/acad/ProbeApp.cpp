// A small ObjectARX application that reports every message it gets on the
// command line, so tests can watch what the host sends and when.

#include <string>

#include "AcEdCommandStack.h"
#include "AcRxDictionary.h"
#include "AcRxDynamicLinker.h"
#include "AcedFunctions.h"
#include "WinHost.h"

#ifdef PROBE_API_VERSION
// Exported only when PROBE_API_VERSION is defined, so the probe can be built with or without a
// reported version.
extern "C" int acrxGetApiVersion() { return PROBE_API_VERSION; }
#endif

namespace {

// The packet that came with kInitAppMsg, kept for the unlock command; null until init arrives.
void* initPacket = nullptr;

// Fetches the command stack from the system registry on every call.
AcEdCommandStack* commandStack() {
  return AcEdCommandStack::cast(acrxSysRegistry()->at(ACRX_COMMAND_DOCK));
}

// Unlocks the application using the packet saved at init.
void probeUnlock() {
  AcRxDynamicLinker::cast(acrxSysRegistry()->at(ACRX_DYNAMIC_LINKER))->unlockApplication(initPacket);
}

void probeAsk() { acutPrintf(L"[probe ask]"); }

}  // namespace

// Prints attach for DLL_PROCESS_ATTACH and detach for every other reason.
extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  acutPrintf(reason == DLL_PROCESS_ATTACH ? L"[probe attach]" : L"[probe detach]");
  return TRUE;
}

extern "C" AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode message, void* packet) {
  // Prints every message with its numeric code before handling it, so tests can read the order.
  acutPrintf(L"[probe %d]", static_cast<int>(message));
  switch (message) {
    case AcRx::kInitAppMsg:
      initPacket = packet;
      commandStack()->addCommand(L"PROBE", L"ProbeUnlock", L"ProbeUnlock", ACRX_CMD_SESSION, probeUnlock);
      // ProbeAsk is the global name and ProbeFrage the local one.
      commandStack()->addCommand(L"PROBE", L"ProbeAsk", L"ProbeFrage", ACRX_CMD_MODAL, probeAsk);
      break;
    case AcRx::kUnloadAppMsg:
      // Removing the group drops both commands added at init.
      commandStack()->removeGroup(L"PROBE");
      break;
    case AcRx::kLoadDwgMsg:
      // Registers probe-fn with code 7 on each drawing load; when it is invoked, kInvkSubrMsg
      // prints that code.
      acedDefun(L"probe-fn", 7);
      break;
    case AcRx::kInvkSubrMsg:
      acutPrintf(L"[probe lisp %d]", acedGetFunCode());
      break;
    default:
      break;
  }
  // Every message, known or not, is answered with kRetOK.
  return AcRx::kRetOK;
}
