// Compiled into every application, as the SDK's version stamp is.
#include "ArxApiVersion.h"

extern "C" int acrxGetApiVersion() { return kArxApiVersion; }
