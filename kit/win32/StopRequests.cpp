#include "StopRequests.h"

// A program of the GUI subsystem receives no console stop events, and Windows has no file-size
// signal: nothing to set up, and no list of temporary files is kept.
void odHandleStopRequests() {}
