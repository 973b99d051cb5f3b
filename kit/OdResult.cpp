/*
 * Turns a result code into the kit's English message for it. Each named code has fixed text, and
 * any other value is formatted with its number, so every value of the enum's range gets some
 * message.
 */
#include "OdResult.h"

#include "OdString.h"

OdString odrxResultMessage(OdResult code) {
  switch (code) {
    case eOk: return L"No error";
    case eNotImplementedYet: return L"Not implemented yet";
    case eNotApplicable: return L"Not applicable";
    case eInvalidInput: return L"Invalid input";
    case eOutOfMemory: return L"Out of memory";
    case eNullPtr: return L"Null pointer";
    case eNotThatKindOfClass: return L"Object is not of the expected class";
    case eInvalidIndex: return L"Invalid index";
    case eNotInitializedYet: return L"Not initialized yet";
    case eAlreadyInitialized: return L"Already initialized";
    case eModuleLocked: return L"Module is locked";
    case eFileNotFound: return L"File not found";
    case eEndOfFile: return L"Unexpected end of file";
    case eNoFileName: return L"No file name";
    case eFileAccessErr: return L"File access error";
    case eFileSharingViolation: return L"File sharing violation";
    case eCantOpenFile: return L"Can't open file";
    case eFileReadError: return L"File read error";
    case eFileWriteError: return L"File write error";
    case eExtendedError: return L"Extended error";
  }
  // Values outside the named cases end here, so casting 3 to OdResult gives "Unknown error 3"; the
  // text is built anew on each call.
  return OdString::format(L"Unknown error %d", static_cast<int>(code));
}
