#pragma once
// Symbol tables, the block table with its records, and the iterator over a
// record's entities.

#include <memory>
#include <string>
#include <vector>

#include "AcDbEntities.h"

constexpr const ACHAR* ACDB_MODEL_SPACE = L"*Model_Space";
constexpr const ACHAR* ACDB_PAPER_SPACE = L"*Paper_Space";

class AcDbSymbolTableRecord : public AcDbObject {
 public:
  ACRX_DECLARE_MEMBERS(AcDbSymbolTableRecord)
  explicit AcDbSymbolTableRecord(std::wstring name) : m_name(std::move(name)) {}
  const ACHAR* name() const { return m_name.c_str(); }

 private:
  std::wstring m_name;
};

// Records belong to their table; names compare without regard to case.
class AcDbSymbolTable : public AcDbObject {
 public:
  ACRX_DECLARE_MEMBERS(AcDbSymbolTable)
  // Needs the table open.
  Acad::ErrorStatus getIdAt(const ACHAR* name, AcDbObjectId& id, bool getErasedRecord = false) const;
  bool has(const ACHAR* name) const;

  // Host side: takes the record and returns it, closed.
  AcDbSymbolTableRecord* addResidentRecord(std::unique_ptr<AcDbSymbolTableRecord> record);

 private:
  std::vector<std::unique_ptr<AcDbSymbolTableRecord>> m_records;
};

class AcDbBlockTableRecordIterator;

class AcDbBlockTableRecord : public AcDbSymbolTableRecord {
 public:
  ACRX_DECLARE_MEMBERS(AcDbBlockTableRecord)
  explicit AcDbBlockTableRecord(std::wstring name) : AcDbSymbolTableRecord(std::move(name)) {}

  // Needs the record open for write; on success the record owns the entity,
  // which is left open for write.
  Acad::ErrorStatus appendAcDbEntity(AcDbObjectId& id, AcDbEntity* entity);
  Acad::ErrorStatus appendAcDbEntity(AcDbEntity* entity);
  // Needs the record open; the iterator stays usable after the record is closed
  // and belongs to the caller.
  Acad::ErrorStatus newIterator(AcDbBlockTableRecordIterator*& iterator, bool atBeginning = true,
                                bool skipDeletedEntities = true) const;

  // Host side: the entities, erased ones included, without opening them.
  const std::vector<std::unique_ptr<AcDbEntity>>& entities() const { return m_entities; }

 private:
  friend class AcDbBlockTableRecordIterator;
  std::vector<std::unique_ptr<AcDbEntity>> m_entities;
};

class AcDbBlockTable : public AcDbSymbolTable {
 public:
  ACRX_DECLARE_MEMBERS(AcDbBlockTable)
};

class AcDbBlockTableRecordIterator {
 public:
  void start(bool atBeginning = true, bool skipDeletedEntities = true);
  bool done() const;
  void step(bool forward = true, bool skipDeletedEntities = true);
  Acad::ErrorStatus getEntityId(AcDbObjectId& id) const;
  Acad::ErrorStatus getEntity(AcDbEntity*& entity, AcDb::OpenMode mode,
                              bool openErasedEntity = false) const;

 private:
  friend class AcDbBlockTableRecord;
  explicit AcDbBlockTableRecordIterator(const AcDbBlockTableRecord* record) : m_record(record) {}
  void skipErased(bool forward);
  bool inRange() const;
  const AcDbEntity* current() const;

  const AcDbBlockTableRecord* m_record;
  long m_index = 0;
};
