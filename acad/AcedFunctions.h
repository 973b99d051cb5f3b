#pragma once
// The editor's functions: LISP function definition and dispatch, selection
// sets, and printing to the command-line window.

#include "AcTypes.h"

// Defines a LISP function in the current document for the application being
// messaged; RTNORM or RTERROR.
int acedDefun(const ACHAR* name, int functionCode);
int acedUndef(const ACHAR* name, int functionCode);
// Registers a handler the host calls directly for functionCode.
int acedRegFunc(int (*handler)(), int functionCode);
// The code of the LISP function being invoked, or -1 outside an invocation.
int acedGetFunCode();

// Only the implied (pick-first) selection, mode "_I" or "I", is supported
// here; it fails with RTERROR when nothing is picked.
int acedSSGet(const ACHAR* mode, const void* point1, const void* point2, const resbuf* filter,
              ads_name selection);
int acedSSFree(const ads_name selection);
int acedSSLength(const ads_name selection, Adesk::Int32* length);

// Prints to the command-line window. As on the host platform, %s and %c take
// wide text; %hs and %hc take narrow text.
int acutPrintf(const ACHAR* format, ...);
