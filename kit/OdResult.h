#pragma once
// Result codes of the kit, carried by OdError.

enum OdResult {
  eOk = 0,
  eNotImplementedYet = 1,
  eNotApplicable = 2,
  eInvalidInput = 5,
  eOutOfMemory = 9,
  eNullPtr = 12,
  eNotThatKindOfClass = 20,
  eInvalidIndex = 28,
  eNotInitializedYet = 40,
  eAlreadyInitialized = 41,
  eModuleLocked = 45,
  eFileNotFound = 80,
  eEndOfFile = 81,
  eNoFileName = 82,
  eFileAccessErr = 83,
  eFileSharingViolation = 84,
  eCantOpenFile = 85,
  eFileReadError = 86,
  eFileWriteError = 87,
  eExtendedError = 314
};

class OdString;

// The kit's own message for a result code.
OdString odrxResultMessage(OdResult code);
