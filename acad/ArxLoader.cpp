/*
 * Loads applications as shared libraries, keeps them in load order and sends them messages. A
 * library is kept only if it exports acrxGetApiVersion and acrxEntryPoint, reports the host's API
 * version, and has its DllMain, if any, accept the attach. Messages go through send, which keeps a
 * stack of applications being messaged, so editor functions called from a handler know their
 * caller. The lock and MDI calls act on an application found by the address of its record.
 */
#include "ArxLoader.h"

#include <dlfcn.h>

#include <algorithm>

#include "ArxApiVersion.h"
#include "HostText.h"

namespace acadhost {

namespace {

using ApiVersionFunction = int (*)();

// Looks a function up by its exported name.
template <class F>
F exported(void* handle, const char* name) {
  // Null when the library does not export the name.
  return reinterpret_cast<F>(dlsym(handle, name));
}

std::wstring lastLoadError() {
  // dlerror returns null when no error is pending, hence the fallback text.
  const char* const text = dlerror();
  return wideText(text != nullptr ? text : "unknown error");
}

}  // namespace

ArxLoader::~ArxLoader() {
  while (!m_apps.empty()) release(m_apps.back().get(), false);
}

LoadedApplication* ArxLoader::load(const std::string& path, std::wstring& error) {
  error.clear();
  // Paths compare as exact strings; a path already loaded is refused.
  if (find(path) != nullptr) {
    error = wideText(path) + L" is already loaded";
    return nullptr;
  }
  // RTLD_NOW resolves every symbol at open, so a library with unresolved references fails here.
  // RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = lastLoadError();
    return nullptr;
  }
  const auto version = exported<ApiVersionFunction>(handle, "acrxGetApiVersion");
  const auto entryPoint = exported<ArxEntryPoint>(handle, "acrxEntryPoint");
  if (version == nullptr || entryPoint == nullptr) {
    error = wideText(path) + L" is not an ObjectARX application (acrxGetApiVersion or acrxEntryPoint is not exported)";
  } else if (const int built = version(); built != kArxApiVersion) {
    error = wideText(path) + L" was built for ObjectARX version " + std::to_wstring(built) +
            L", the host runs version " + std::to_wstring(kArxApiVersion);
  }
  auto app = std::make_unique<LoadedApplication>();
  app->path = path;
  app->handle = handle;
  app->entryPoint = entryPoint;
  app->dllMain = exported<DllEntryPoint>(handle, "DllMain");
  // DllMain is optional, and it is asked to attach only when every earlier check passed.
  if (error.empty() && app->dllMain != nullptr &&
      app->dllMain(app->module(), DLL_PROCESS_ATTACH, nullptr) == FALSE) {
    error = wideText(path) + L" refused to attach (its DLL entry returned FALSE)";
  }
  if (!error.empty()) {
    // Any failure closes the library before returning null, so no record is kept.
    dlclose(handle);
    return nullptr;
  }
  m_apps.push_back(std::move(app));
  return m_apps.back().get();
}

void ArxLoader::release(LoadedApplication* app, bool runDllDetach) {
  const auto it = std::find_if(m_apps.begin(), m_apps.end(),
                               [app](const auto& a) { return a.get() == app; });
  // Pointers this loader does not hold are ignored.
  if (it == m_apps.end()) return;
  // Detach runs before dlclose, while the library's code is still mapped.
  if (runDllDetach && app->dllMain != nullptr) app->dllMain(app->module(), DLL_PROCESS_DETACH, nullptr);
  dlclose(app->handle);
  m_apps.erase(it);
}

LoadedApplication* ArxLoader::find(const std::string& path) const {
  for (const auto& app : m_apps) {
    if (app->path == path) return app.get();
  }
  return nullptr;
}

LoadedApplication* ArxLoader::findById(const void* appId) const {
  for (const auto& app : m_apps) {
    // Matches the record's own address.
    if (app.get() == appId) return app.get();
  }
  return nullptr;
}

// A snapshot, so callers may release applications while looping over it.
std::vector<LoadedApplication*> ArxLoader::applications() const {
  std::vector<LoadedApplication*> all;
  for (const auto& app : m_apps) all.push_back(app.get());
  return all;
}

AcRx::AppRetCode ArxLoader::send(LoadedApplication& app, AcRx::AppMsgCode code) {
  // Pushed for the duration of the call. Nested sends from inside a handler stack up, and
  // messagingApp reports the innermost.
  m_messaging.push_back(&app);
  const AcRx::AppRetCode status = app.entryPoint(code, app.appId());
  m_messaging.pop_back();
  return status;
}

LoadedApplication* ArxLoader::messagingApp() const {
  return m_messaging.empty() ? nullptr : m_messaging.back();
}

bool ArxLoader::unlockApplication(void* appId) const {
  LoadedApplication* const app = findById(appId);
  // Unlocking is what lets AcadSession::unloadApplication proceed. An unknown id returns false.
  if (app != nullptr) app->unlocked = true;
  return app != nullptr;
}

bool ArxLoader::lockApplication(void* appId) const {
  LoadedApplication* const app = findById(appId);
  if (app != nullptr) app->unlocked = false;
  return app != nullptr;
}

bool ArxLoader::registerAppMDIAware(void* appId) const {
  LoadedApplication* const app = findById(appId);
  // An unknown id returns false and changes nothing.
  if (app != nullptr) app->mdiAware = true;
  return app != nullptr;
}

bool ArxLoader::registerAppNotMDIAware(void* appId) const {
  LoadedApplication* const app = findById(appId);
  if (app != nullptr) app->mdiAware = false;
  return app != nullptr;
}

}  // namespace acadhost
