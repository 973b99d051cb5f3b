/*
 * Defines the module class's descriptor, with OdRxObject's descriptor as its parent.
 */
#include "RxModule.h"

ODRX_DEFINE_MEMBERS(OdRxModule, OdRxObject)
