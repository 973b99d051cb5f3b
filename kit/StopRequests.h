#pragma once
// How the program ends when it is told to stop; one implementation per operating system.

// Called first in main, before any other thread starts. From then on a request to stop (SIGTERM,
// SIGINT, SIGHUP) removes this run's temporary files (TempFileRegistry.h) and ends the process
// with 128 + the signal's number, or with 0 once the run's result is in place; a write past the
// file-size limit or to a closed pipe fails with its error instead of ending the process. When no
// thread can be started to wait for them, stop requests end the process as the system ends it.
void odHandleStopRequests();
