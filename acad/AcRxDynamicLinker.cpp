/*
 * Gives the abstract dynamic linker its run-time class, with AcRxObject as parent.
 */
#include "AcRxDynamicLinker.h"

ACRX_DEFINE_MEMBERS(AcRxDynamicLinker, AcRxObject)
