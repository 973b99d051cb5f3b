/*
 * Builds the description of each named error from the code's message, the file or class names and,
 * for scratch files, a note naming their folder. The text is fixed at construction and kept in the
 * OdError base. The raw names are kept in the subclasses for callers.
 */
#include "OdErrorTypes.h"

#include "FileSystem.h"
#include "RxClass.h"
#include "TempFileRegistry.h"

namespace {

// A null class prints as "(null)", so the message can still be built.
OdString className(const OdRxClass* cls) { return cls ? cls->name() : OdString(L"(null)"); }

// The user never named a scratch file, and it is removed before the message is read.
OdString whatFileIs(const OdString& fileName) {
  // Any file that is not a scratch file gets no suffix.
  if (!odIsScratchFile(fileName)) return OdString();
  return L": a temporary file in the temporary folder \"" + odFolderOfPath(fileName) + L"\"";
}

}  // namespace

OdError_FileNotFound::OdError_FileNotFound(const OdString& fileName)
    : OdError(eFileNotFound, odrxResultMessage(eFileNotFound) + L": \"" + fileName + L"\"" + whatFileIs(fileName),
              nullptr),
      m_fileName(fileName) {}

// An empty reason adds nothing; otherwise it follows the quoted name in parentheses, before any
// scratch-file note.
OdError_FileException::OdError_FileException(OdResult code, const OdString& fileName, const OdString& reason)
    : OdError(code,
              odrxResultMessage(code) + L": \"" + fileName + L"\"" +
                  (reason.isEmpty() ? reason : L" (" + reason + L")") + whatFileIs(fileName),
              nullptr),
      m_fileName(fileName),
      m_reason(reason) {}

OdError_NotThatKindOfClass::OdError_NotThatKindOfClass(const OdRxClass* objectClass, const OdRxClass* wantedClass)
    : OdError(eNotThatKindOfClass,
              L"Object of class " + className(objectClass) + L" is not of class " + className(wantedClass), nullptr),
      m_objectClass(objectClass),
      m_wantedClass(wantedClass) {}

OdError_InvalidIndex::OdError_InvalidIndex() : OdError(eInvalidIndex) {}
