#pragma once
// Start and stop of the kit, and what is reachable while it runs.

class OdRxSystemServices;
class OdRxDynamicLinker;

// Starts the kit with the system services; they must outlive the run.
// Raises OdError(eAlreadyInitialized) when the kit runs already.
void odrxInitialize(OdRxSystemServices* systemServices);
// Unloads every module still loaded and stops the kit.
// Raises OdError when a module stays locked; the kit then keeps running.
void odrxUninitialize();
bool odrxIsInitialized();

// Raise OdError(eNotInitializedYet) when the kit is not running.
OdRxDynamicLinker* odrxDynamicLinker();
OdRxSystemServices* odrxSystemServices();
