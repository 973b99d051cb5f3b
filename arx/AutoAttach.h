#pragma once
// The unattended job: attach the scan named after "/MYRCS", wait for the
// point cloud, save the drawing beside the scan and quit AutoCAD.

#include "WinHost.h"

// Queues the attach command for the scan in the current document. Also the
// command AttachRcs, which run by hand only queues the attach.
void AttachRcs();

// Arms the first timer, which starts the job 500 ms later.
void ArmAutoAttachTimer();
// Kills whichever of the job's timers is pending, so none fires after unloading.
void StopAutoAttachTimers();

void CALLBACK OnAutoAttachTimer(HWND window, UINT message, UINT_PTR timerId, DWORD time);
void CALLBACK OnAttachPollTimer(HWND window, UINT message, UINT_PTR timerId, DWORD time);

// Saves the current document's drawing in the 2010 format beside the scan;
// true only when it was saved.
bool SaveDrawingBesideRcs();
