/*
 * Registers runtime class information for the thread-pool interface classes.
 */
#include "ThreadPool.h"

ODRX_DEFINE_MEMBERS(OdApcAtom, OdRxObject)
ODRX_DEFINE_MEMBERS(OdApcQueue, OdRxObject)
ODRX_DEFINE_MEMBERS(OdRxThreadPoolService, OdRxModule)
