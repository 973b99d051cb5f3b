/*
 * Defines the runtime class members of the system services interface.
 */
#include "SystemServices.h"

ODRX_DEFINE_MEMBERS(OdRxSystemServices, OdRxObject)
