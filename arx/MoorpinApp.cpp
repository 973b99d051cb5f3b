/*
 * Routes AutoCAD application messages to CMoorpinApp's handlers through a table indexed by message
 * code. Applications and drawings loading and unloading register and remove the plug-in's commands
 * and LISP functions. The module handle kept by the DLL entry is read again at initialisation, so
 * commands take their resources from this module. Loading a drawing also arms the unattended job's
 * timer, but only the first time after initialisation, guarded by timerStarted. Unloading the
 * application stops those timers.
 */
#include "MoorpinApp.h"

#include "AcRxDictionary.h"
#include "AcRxDynamicLinker.h"
#include "AcedFunctions.h"
#include "AutoAttach.h"
#include "MoorpinCommands.h"

namespace {

HINSTANCE moduleAtAttach = nullptr;

using MessageHandler = AcRx::AppRetCode (AcRxDbxApp::*)(void*);

// The order must follow the message codes: entry i handles code i, because DispatchAppMessage
// indexes the array with the code directly.
constexpr MessageHandler kHandlers[] = {
    &AcRxDbxApp::On_kNullMsg,         &AcRxDbxApp::On_kInitAppMsg,
    &AcRxDbxApp::On_kUnloadAppMsg,    &AcRxDbxApp::On_kLoadDwgMsg,
    &AcRxDbxApp::On_kUnloadDwgMsg,    &AcRxDbxApp::On_kInvkSubrMsg,
    &AcRxDbxApp::On_kCfgMsg,          &AcRxDbxApp::On_kEndMsg,
    &AcRxDbxApp::On_kQuitMsg,         &AcRxDbxApp::On_kSaveMsg,
    &AcRxDbxApp::On_kDependencyMsg,   &AcRxDbxApp::On_kNoDependencyMsg,
    &AcRxDbxApp::On_kOleUnloadAppMsg, &AcRxDbxApp::On_kPreQuitMsg,
    &AcRxDbxApp::On_kInitDialogMsg,   &AcRxDbxApp::On_kEndDialogMsg,
};
constexpr int kHandlerCount = static_cast<int>(sizeof(kHandlers) / sizeof(kHandlers[0]));
static_assert(kHandlerCount == 16, "one handler per message code 0-15");

template <class T>
T* RegistryService(const ACHAR* key) {
  AcRxDictionary* const registry = acrxSysRegistry();
  return T::cast(registry != nullptr ? registry->at(key) : nullptr);
}

AcRxDynamicLinker* DynamicLinker() { return RegistryService<AcRxDynamicLinker>(ACRX_DYNAMIC_LINKER); }
AcEdCommandStack* CommandStack() { return RegistryService<AcEdCommandStack>(ACRX_COMMAND_DOCK); }

void AddCommand(const CommandTableEntry& entry, HINSTANCE module) {
  AcEdCommandStack* const stack = CommandStack();
  if (stack == nullptr) return;
  // Commands of the application context use no module's resources.
  const AcRxResourceInstance resources((entry.flags & ACRX_CMD_SESSION) != 0 ? nullptr : module);
  stack->addCommand(entry.group, entry.globalName, entry.localName, entry.flags, entry.function,
                    entry.uiContext, -1, resources, nullptr);
}

}  // namespace

void KeepModuleHandle(HINSTANCE module) { moduleAtAttach = module; }
HINSTANCE KeptModuleHandle() { return moduleAtAttach; }

AcRx::AppRetCode DispatchAppMessage(AcRxDbxApp& app, AcRx::AppMsgCode code, void* packet) {
  const int index = static_cast<int>(code);
  if (index < 0 || index >= kHandlerCount) return AcRx::kRetOK;
  return (app.*kHandlers[index])(packet);
}

AcRx::AppRetCode CMoorpinApp::On_kInitAppMsg(void* packet) {
  m_module = KeptModuleHandle();
  if (m_unlock) {
    if (AcRxDynamicLinker* const linker = DynamicLinker()) linker->unlockApplication(packet);
  }
  if (m_mdiAware) {
    if (AcRxDynamicLinker* const linker = DynamicLinker()) linker->registerAppMDIAware(packet);
  }
  // Commands are added in table order, and each one is skipped without a message when the command
  // stack cannot be found.
  for (const CommandTableEntry& entry : CommandTable()) AddCommand(entry, m_module);
  timerStarted.exchange(false);
  acutPrintf(L"\nARX插件初始化完成\n");
  return AcRx::kRetOK;
}

AcRx::AppRetCode CMoorpinApp::On_kUnloadAppMsg(void*) {
  for (const CommandTableEntry& entry : CommandTable()) {
    if (AcEdCommandStack* const stack = CommandStack()) stack->removeCmd(entry.group, entry.globalName);
  }
  StopAutoAttachTimers();
  return AcRx::kRetOK;
}

AcRx::AppRetCode CMoorpinApp::On_kLoadDwgMsg(void*) {
  int index = 0;
  for (const LispTableEntry& entry : LispTable()) {
    // A LISP function's code is its position in LispTable. On_kInvkSubrMsg maps acedGetFunCode
    // back to an entry by the same count, so both loops must walk the table in the same order.
    acedDefun(entry.name, index);
    if (entry.registerFunction) acedRegFunc(entry.function, index);
    ++index;
  }
  // Later drawings find timerStarted already set, so the job is armed once per initialisation even
  // with several drawings open.
  if (!timerStarted.load()) {
    ArmAutoAttachTimer();
    timerStarted.exchange(true);
  }
  return AcRx::kRetOK;
}

AcRx::AppRetCode CMoorpinApp::On_kUnloadDwgMsg(void*) {
  int index = 0;
  for (const LispTableEntry& entry : LispTable()) acedUndef(entry.name, index++);
  return AcRx::kRetOK;
}

AcRx::AppRetCode CMoorpinApp::On_kInvkSubrMsg(void*) {
  const int code = acedGetFunCode();
  int index = 0;
  for (const LispTableEntry& entry : LispTable()) {
    if (index++ == code) {
      entry.function();  // its result is not passed on
      break;
    }
  }
  return AcRx::kRetOK;
}
