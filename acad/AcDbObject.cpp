/*
 * Implements object ids and the open/close rules for database-resident objects. An id wraps a
 * pointer to its object. acdbOpenObject checks the class and then defers to the object's own
 * open(). open and close adjust a reader count or a writer flag and report each change to the
 * database's open-object counter. Objects not in a database have a null id and ignore close.
 */
#include "AcDbObject.h"

#include "AcDbDatabase.h"

const AcDbObjectId AcDbObjectId::kNull;

AcDbDatabase* AcDbObjectId::database() const {
  return m_object != nullptr ? m_object->database() : nullptr;
}

ACRX_DEFINE_MEMBERS(AcDbObject, AcRxObject)

AcDbObjectId AcDbObject::objectId() const {
  // An object outside any database gets a null id.
  return m_database != nullptr ? AcDbObjectId(const_cast<AcDbObject*>(this)) : AcDbObjectId();
}

Acad::ErrorStatus AcDbObject::erase(bool erasing) {
  if (!m_writer) return Acad::eNotOpenForWrite;
  m_erased = erasing;
  if (m_database != nullptr) m_database->markModified();
  return Acad::eOk;
}

Acad::ErrorStatus AcDbObject::close() {
  if (m_database == nullptr) return Acad::eOk;  // a non-resident object has no open state
  // The writer is released before readers are counted down; open never lets both exist at once.
  if (m_writer) {
    m_writer = false;
  } else if (m_readers > 0) {
    --m_readers;
  } else {
    return Acad::eNotOpenForRead;
  }
  m_database->objectClosed();
  return Acad::eOk;
}

void AcDbObject::becomeResident(AcDbDatabase* database) {
  m_database = database;
  // Objects enter open for write, so the host must close them, as appendAcDbEntity's callers do.
  m_writer = true;
  database->objectOpened();
}

Acad::ErrorStatus AcDbObject::open(AcDb::OpenMode mode, bool openErased) {
  // The erased test comes first, then any writer blocks all opens, then a write is refused while
  // readers remain.
  if (m_erased && !openErased) return Acad::eWasErased;
  if (m_writer) return Acad::eWasOpenForWrite;
  if (mode == AcDb::kForWrite) {
    if (m_readers > 0) return Acad::eWasOpenForRead;
    m_writer = true;
  } else {
    ++m_readers;
  }
  m_database->objectOpened();
  return Acad::eOk;
}

Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcRxClass* cls,
                                 AcDb::OpenMode mode, bool openErased) {
  object = nullptr;
  AcDbObject* const target = id.m_object;
  if (target == nullptr) return Acad::eNullObjectId;
  // A null cls skips the class check.
  if (cls != nullptr && !target->isKindOf(cls)) return Acad::eNotThatKindOfClass;
  const Acad::ErrorStatus es = target->open(mode, openErased);
  if (es == Acad::eOk) object = target;
  return es;
}
