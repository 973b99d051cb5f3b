/*
 * Implements symbol-table lookup, appending entities to block table records, and the iterator that
 * walks a record's entities. Tables and records hold their children by unique_ptr. Lookups compare
 * names without regard to case and skip erased records unless asked. The iterator keeps its record
 * and a signed index, reads the live entity vector on each call, and is done once the index leaves
 * the valid range at either end.
 */
#include "AcDbBlockTable.h"

#include <cwctype>

#include "AcDbDatabase.h"

namespace {

// Compares after towupper and also requires equal lengths. "Model" and "MODEL" match. "Mod" and
// "Model" do not, because the loop stops at index 3, where L'\0' is compared against 'e'.
bool sameName(const ACHAR* a, const ACHAR* b) {
  size_t i = 0;
  for (; a[i] != L'\0' && b[i] != L'\0'; ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return a[i] == b[i];
}

}  // namespace

ACRX_DEFINE_MEMBERS(AcDbSymbolTableRecord, AcDbObject)
ACRX_DEFINE_MEMBERS(AcDbSymbolTable, AcDbObject)
ACRX_DEFINE_MEMBERS(AcDbBlockTableRecord, AcDbSymbolTableRecord)
ACRX_DEFINE_MEMBERS(AcDbBlockTable, AcDbSymbolTable)

Acad::ErrorStatus AcDbSymbolTable::getIdAt(const ACHAR* name, AcDbObjectId& id,
                                           bool getErasedRecord) const {
  // The open state is checked before the name.
  if (!isReadEnabled()) return Acad::eNotOpenForRead;
  if (name == nullptr) return Acad::eInvalidInput;
  for (const auto& record : m_records) {
    // Records are searched in insertion order and the first match is returned; erased records
    // count only when getErasedRecord is true.
    if (sameName(record->name(), name) && (getErasedRecord || !record->isErased())) {
      id = record->objectId();
      return Acad::eOk;
    }
  }
  return Acad::eKeyNotFound;
}

// Unlike getIdAt, this needs no open table and never matches erased records; name must not be
// null.
bool AcDbSymbolTable::has(const ACHAR* name) const {
  for (const auto& record : m_records) {
    if (sameName(record->name(), name) && !record->isErased()) return true;
  }
  return false;
}

AcDbSymbolTableRecord* AcDbSymbolTable::addResidentRecord(
    std::unique_ptr<AcDbSymbolTableRecord> record) {
  // becomeResident leaves the record open for write, so it is closed at once, and the database's
  // open count returns to where it was.
  record->becomeResident(database());
  record->close();
  m_records.push_back(std::move(record));
  return m_records.back().get();
}

Acad::ErrorStatus AcDbBlockTableRecord::appendAcDbEntity(AcDbObjectId& id, AcDbEntity* entity) {
  if (!isWriteEnabled()) return Acad::eNotOpenForWrite;
  // An entity already in a database is refused, so no entity is owned by two records.
  if (entity == nullptr || entity->database() != nullptr) return Acad::eInvalidInput;
  // Leaves the entity open for write and counted as open, which is why callers close it after a
  // successful append.
  entity->becomeResident(database());
  // Ownership passes only here, after every check, so on any error the caller still owns the
  // entity.
  m_entities.emplace_back(entity);
  database()->markModified();
  id = entity->objectId();
  return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecord::appendAcDbEntity(AcDbEntity* entity) {
  AcDbObjectId ignored;
  return appendAcDbEntity(ignored, entity);
}

Acad::ErrorStatus AcDbBlockTableRecord::newIterator(AcDbBlockTableRecordIterator*& iterator,
                                                    bool atBeginning,
                                                    bool skipDeletedEntities) const {
  // Cleared first so a failing call never leaves a stale pointer.
  iterator = nullptr;
  if (!isReadEnabled()) return Acad::eNotOpenForRead;
  iterator = new AcDbBlockTableRecordIterator(this);  // the caller deletes it
  iterator->start(atBeginning, skipDeletedEntities);
  return Acad::eOk;
}

bool AcDbBlockTableRecordIterator::inRange() const {
  // m_index is signed, so stepping back from 0 gives -1 and ends the walk instead of wrapping.
  return m_index >= 0 && static_cast<size_t>(m_index) < m_record->m_entities.size();
}

const AcDbEntity* AcDbBlockTableRecordIterator::current() const {
  return inRange() ? m_record->m_entities[static_cast<size_t>(m_index)].get() : nullptr;
}

// Moves in the walk direction until it reaches a live entity or passes either end.
void AcDbBlockTableRecordIterator::skipErased(bool forward) {
  while (inRange() && current()->isErased()) m_index += forward ? 1 : -1;
}

void AcDbBlockTableRecordIterator::start(bool atBeginning, bool skipDeletedEntities) {
  // A backward start on an empty record gives -1, which is already done.
  m_index = atBeginning ? 0 : static_cast<long>(m_record->m_entities.size()) - 1;
  if (skipDeletedEntities) skipErased(atBeginning);
}

bool AcDbBlockTableRecordIterator::done() const { return !inRange(); }

void AcDbBlockTableRecordIterator::step(bool forward, bool skipDeletedEntities) {
  // Stepping an iterator that is out of range does nothing, so a finished iterator stays finished.
  if (!inRange()) return;
  m_index += forward ? 1 : -1;
  if (skipDeletedEntities) skipErased(forward);
}

Acad::ErrorStatus AcDbBlockTableRecordIterator::getEntityId(AcDbObjectId& id) const {
  if (!inRange()) return Acad::eInvalidInput;
  id = current()->objectId();
  return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecordIterator::getEntity(AcDbEntity*& entity, AcDb::OpenMode mode,
                                                          bool openErasedEntity) const {
  // The entity is opened through acdbOpenObject, so the open rules apply and the caller must close
  // what it gets.
  entity = nullptr;
  AcDbObjectId id;
  const Acad::ErrorStatus es = getEntityId(id);
  if (es != Acad::eOk) return es;
  return acdbOpenObject(entity, id, AcDbEntity::desc(), mode, openErasedEntity);
}
