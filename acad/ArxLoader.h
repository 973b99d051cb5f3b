#pragma once
// Loading application modules into the host process and sending them
// application messages; also the dynamic linker they talk to.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcRxDynamicLinker.h"
#include "WinHost.h"

namespace acadhost {

using ArxEntryPoint = AcRx::AppRetCode (*)(AcRx::AppMsgCode, void*);
using DllEntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);
using LispFunctionHandler = int (*)();

struct LoadedApplication {
  std::string path;
  void* handle = nullptr;
  ArxEntryPoint entryPoint = nullptr;
  DllEntryPoint dllMain = nullptr;
  bool unlocked = false;
  bool mdiAware = false;
  std::map<int, LispFunctionHandler> registeredFunctions;

  HINSTANCE module() const { return static_cast<HINSTANCE>(handle); }
  void* appId() { return this; }
};

class ArxLoader : public AcRxDynamicLinker {
 public:
  ArxLoader() = default;
  ArxLoader(const ArxLoader&) = delete;
  ArxLoader& operator=(const ArxLoader&) = delete;
  ~ArxLoader() override;

  // Maps the module and runs its DLL entry for process attach; no messages
  // are sent. Null with the reason in error on failure.
  LoadedApplication* load(const std::string& path, std::wstring& error);
  // Runs the DLL entry for process detach (unless skipped, as when the
  // process is terminated) and unmaps the module.
  void release(LoadedApplication* app, bool runDllDetach);

  LoadedApplication* find(const std::string& path) const;
  LoadedApplication* findById(const void* appId) const;
  std::vector<LoadedApplication*> applications() const;

  AcRx::AppRetCode send(LoadedApplication& app, AcRx::AppMsgCode code);
  // The application whose message handler is running, or null.
  LoadedApplication* messagingApp() const;

  bool unlockApplication(void* appId) const override;
  bool lockApplication(void* appId) const override;
  bool registerAppMDIAware(void* appId) const override;
  bool registerAppNotMDIAware(void* appId) const override;

 private:
  std::vector<std::unique_ptr<LoadedApplication>> m_apps;
  std::vector<LoadedApplication*> m_messaging;
};

}  // namespace acadhost
