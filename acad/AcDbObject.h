#pragma once
// Database-resident objects, their ids and the open/close discipline: an
// object is opened for read (any number of times) or for write (once), and
// every open is ended by close().

#include "AcRxObject.h"

class AcDbDatabase;
class AcDbObject;

class AcDbObjectId {
 public:
  AcDbObjectId() = default;
  bool isNull() const { return m_object == nullptr; }
  bool operator==(const AcDbObjectId& other) const { return m_object == other.m_object; }
  bool operator!=(const AcDbObjectId& other) const { return m_object != other.m_object; }
  AcDbDatabase* database() const;

  static const AcDbObjectId kNull;

 private:
  friend class AcDbObject;
  friend Acad::ErrorStatus acdbOpenObject(AcDbObject*&, AcDbObjectId, AcRxClass*, AcDb::OpenMode,
                                          bool);
  explicit AcDbObjectId(AcDbObject* object) : m_object(object) {}
  AcDbObject* m_object = nullptr;
};

class AcDbObject : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcDbObject)
  AcDbObject() = default;
  AcDbObject(const AcDbObject&) = delete;
  AcDbObject& operator=(const AcDbObject&) = delete;

  AcDbObjectId objectId() const;
  AcDbDatabase* database() const { return m_database; }
  bool isReadEnabled() const { return m_readers > 0 || m_writer; }
  bool isWriteEnabled() const { return m_writer; }
  bool isErased() const { return m_erased; }
  // Needs the object open for write.
  Acad::ErrorStatus erase(bool erasing = true);
  // Ends one open.
  Acad::ErrorStatus close();

  // Host side: makes the object resident in database, open for write as appending leaves it.
  void becomeResident(AcDbDatabase* database);
  Acad::ErrorStatus open(AcDb::OpenMode mode, bool openErased);

 private:
  AcDbDatabase* m_database = nullptr;
  int m_readers = 0;
  bool m_writer = false;
  bool m_erased = false;
};

// Opens the object with id, which must be of class cls or derived from it.
Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcRxClass* cls,
                                 AcDb::OpenMode mode, bool openErased = false);

template <class T>
Acad::ErrorStatus acdbOpenObject(T*& object, AcDbObjectId id, AcRxClass* cls, AcDb::OpenMode mode,
                                 bool openErased = false) {
  AcDbObject* opened = nullptr;
  const Acad::ErrorStatus es = acdbOpenObject(opened, id, cls, mode, openErased);
  object = es == Acad::eOk ? static_cast<T*>(opened) : nullptr;
  return es;
}
