#pragma once
// The kit's named error types, each an OdError with a fixed code.

#include "OdError.h"

class OdRxClass;

// A file or module that does not exist; the description names it (a scratch file as below).
class OdError_FileNotFound : public OdError {
 public:
  explicit OdError_FileNotFound(const OdString& fileName);
  const OdString& fileName() const { return m_fileName; }

 private:
  OdString m_fileName;
};

// Any other file failure (no name, access, sharing, open, read, write); names the file, and
// after it, in parentheses, the system's reason when the code alone does not say it. A scratch
// file of the run (TempFileRegistry.h) is gone by the time the message is read: the description
// then says what it was and names its folder.
class OdError_FileException : public OdError {
 public:
  OdError_FileException(OdResult code, const OdString& fileName, const OdString& reason = OdString());
  const OdString& fileName() const { return m_fileName; }
  const OdString& reason() const { return m_reason; }

 private:
  OdString m_fileName;
  OdString m_reason;
};

// An object that does not answer a class query for the wanted class.
class OdError_NotThatKindOfClass : public OdError {
 public:
  OdError_NotThatKindOfClass(const OdRxClass* objectClass, const OdRxClass* wantedClass);
  const OdRxClass* objectClass() const { return m_objectClass; }
  const OdRxClass* wantedClass() const { return m_wantedClass; }

 private:
  const OdRxClass* m_objectClass;
  const OdRxClass* m_wantedClass;
};

// An index outside an array or table.
class OdError_InvalidIndex : public OdError {
 public:
  OdError_InvalidIndex();
};
