/*
 * Holds the kit's one process-wide state: the static module table, the system services and the
 * linker, each read and changed under one lock. The table must be set before odrxInitialize, which
 * builds the linker from it and takes a reference to the services. odrxUninitialize unloads the
 * modules, then drops both.
 */
#include "RxKit.h"

#include <memory>
#include <mutex>

#include "OdError.h"
#include "RxDynamicLinker.h"
#include "RxStaticModule.h"
#include "SystemServices.h"

namespace {

// Recursive: module start-up and shut-down may ask the kit for its services.
struct KitState {
  std::recursive_mutex mutex;
  const OdRxStaticModuleEntry* staticModules = nullptr;
  OdRxSystemServices* systemServices = nullptr;
  std::unique_ptr<OdRxDynamicLinker> linker;
};

KitState& kit() {
  // Built on first use, so it exists before any call reaches it.
  static KitState state;
  return state;
}

}  // namespace

void odrxInitStaticModuleMap(const OdRxStaticModuleEntry* table) {
  KitState& state = kit();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.staticModules = table;
}

void odrxInitialize(OdRxSystemServices* systemServices) {
  KitState& state = kit();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  // Both checks run before anything changes, so a failing call leaves the kit as it was.
  if (state.linker) throw OdError(eAlreadyInitialized);
  if (!systemServices) throw OdError(eInvalidInput);
  state.linker.reset(new OdRxDynamicLinker(state.staticModules));
  state.systemServices = systemServices;
  systemServices->addRef();
}

void odrxUninitialize() {
  KitState& state = kit();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (!state.linker) return;
  // If this raises, the linker and the services stay in place.
  state.linker->unloadAll();
  state.linker.reset();
  OdRxSystemServices* const services = state.systemServices;
  state.systemServices = nullptr;
  services->release();
}

bool odrxIsInitialized() {
  KitState& state = kit();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  return state.linker != nullptr;
}

OdRxDynamicLinker* odrxDynamicLinker() {
  KitState& state = kit();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (!state.linker) throw OdError(eNotInitializedYet);
  return state.linker.get();
}

OdRxSystemServices* odrxSystemServices() {
  KitState& state = kit();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (!state.systemServices) throw OdError(eNotInitializedYet);
  return state.systemServices;
}
