#pragma once
// Basic types, status codes and enumerations of the ObjectARX surface.

#include <cstdint>

using ACHAR = wchar_t;

namespace Adesk {
using Int32 = int32_t;
using UInt32 = uint32_t;
using Int64 = int64_t;
using IntPtr = intptr_t;
}  // namespace Adesk

namespace Acad {
enum ErrorStatus : int {
  eOk = 0,
  eNotImplementedYet = 1,
  eNotApplicable = 2,
  eInvalidInput = 3,
  eOutOfMemory = 6,
  eNullObjectId = 16,
  eKeyNotFound = 22,
  eDuplicateKey = 23,
  eNotThatKindOfClass = 38,
  eWasErased = 46,
  eWasOpenForRead = 81,
  eWasOpenForWrite = 82,
  eNotOpenForRead = 84,
  eNotOpenForWrite = 85,
  eNoDatabase = 91,
  eFileAccessErr = 102,
  eFileInternalErr = 104,
  eNoDocument = 4401,
  eNotLocked = 4402,
  eLockViolation = 4403,
};
}  // namespace Acad

namespace AcRx {
// Application messages sent to acrxEntryPoint.
enum AppMsgCode : int {
  kNullMsg = 0,
  kInitAppMsg = 1,
  kUnloadAppMsg = 2,
  kLoadDwgMsg = 3,
  kUnloadDwgMsg = 4,
  kInvkSubrMsg = 5,
  kCfgMsg = 6,
  kEndMsg = 7,
  kQuitMsg = 8,
  kSaveMsg = 9,
  kDependencyMsg = 10,
  kNoDependencyMsg = 11,
  kOleUnloadAppMsg = 12,
  kPreQuitMsg = 13,
  kInitDialogMsg = 14,
  kEndDialogMsg = 15,
  kSuspendMsg = 16,
};

enum AppRetCode : int {
  kRetOK = 0,
  kRetError = 3,
};
}  // namespace AcRx

namespace AcDb {
enum OpenMode : int {
  kForRead = 0,
  kForWrite = 1,
};

// Drawing formats a database can be saved in.
enum AcDbDwgVersion : int {
  kDHL_2010 = 29,
  kDHL_2013 = 31,
  kDHL_2018 = 33,
  kDHL_CURRENT = kDHL_2018,
};
}  // namespace AcDb

namespace AcAp {
enum DocLockMode : int {
  kNone = 0,
  kAutoWrite = 1,
  kNotLocked = 2,
  kWrite = 4,
  kProtectedAutoWrite = 20,
  kRead = 32,
  kXWrite = 64,
};
}  // namespace AcAp

// Command flags for AcEdCommandStack::addCommand.
constexpr Adesk::Int32 ACRX_CMD_MODAL = 0x00000000;
constexpr Adesk::Int32 ACRX_CMD_TRANSPARENT = 0x00000001;
constexpr Adesk::Int32 ACRX_CMD_USEPICKSET = 0x00000002;
constexpr Adesk::Int32 ACRX_CMD_SESSION = 0x00200000;

// Result codes of the aced/acut function family.
constexpr int RTNORM = 5100;
constexpr int RTERROR = -5001;
constexpr int RTCAN = -5002;
constexpr int RTREJ = -5003;

// A selection set name.
using ads_name = int64_t[2];

// A result buffer link (only used as an optional selection filter here).
struct resbuf {
  resbuf* rbnext = nullptr;
  short restype = 0;
};
