/*
 * Defines the stream class's descriptor, with OdRxObject's descriptor as its parent.
 */
#include "OdStreamBuf.h"

ODRX_DEFINE_MEMBERS(OdStreamBuf, OdRxObject)
