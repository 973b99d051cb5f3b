/*
 * Answers whether the working database's model space holds a point-cloud entity by opening the
 * block table, then the model space record, then walking the record's entities. Each opened object
 * is handed to an OpenedObject, so closing follows scope: the block table closes when
 * OpenModelSpace returns, the record when NewEntityIterator returns, and each entity at the end of
 * its loop pass. Any failure along the way prints a message and yields false, the same answer as
 * an empty model space.
 */
#include "ModelSpaceCheck.h"

#include <cwchar>
#include <memory>

#include "AcDbDatabase.h"
#include "AcedFunctions.h"
#include "OpenedObject.h"

namespace {

// Null when "*Model_Space" is missing or cannot be opened; the table is closed either way.
OpenedObject<AcDbBlockTableRecord> OpenModelSpace(OpenedObject<AcDbBlockTable> blockTable) {
  AcDbObjectId id;
  // The last argument false leaves erased records out of the lookup.
  if (blockTable->getIdAt(ACDB_MODEL_SPACE, id, false) != Acad::eOk) return nullptr;
  AcDbBlockTableRecord* record = nullptr;
  if (acdbOpenObject(record, id, AcDbBlockTableRecord::desc(), AcDb::kForRead, false) != Acad::eOk)
    return nullptr;
  return OpenedObject<AcDbBlockTableRecord>(record);
}

// The record is closed once its iterator exists.
std::unique_ptr<AcDbBlockTableRecordIterator> NewEntityIterator(
    OpenedObject<AcDbBlockTableRecord> record) {
  AcDbBlockTableRecordIterator* iterator = nullptr;
  // The flags ask for an iterator placed at the start that skips erased entities.
  if (record->newIterator(iterator, true, true) != Acad::eOk) {
    delete iterator;
    return nullptr;
  }
  return std::unique_ptr<AcDbBlockTableRecordIterator>(iterator);
}

bool IsPointCloud(const AcDbEntity& entity) {
  const AcRxClass* const cls = entity.isA();
  return cls != nullptr && std::wcsstr(cls->name(), L"PointCloud") != nullptr;
}

// Visits every entity, also after a match, so each one opened is closed.
bool AnyPointCloud(AcDbBlockTableRecordIterator& iterator) {
  bool found = false;
  for (iterator.start(true, true); !iterator.done(); iterator.step(true, true)) {
    AcDbEntity* raw = nullptr;
    // An entity that fails to open is skipped, and the search goes on with the next one.
    if (iterator.getEntity(raw, AcDb::kForRead, false) != Acad::eOk) continue;
    const OpenedObject<AcDbEntity> entity(raw);
    if (IsPointCloud(*entity)) found = true;
  }
  return found;
}

}  // namespace

bool ModelSpaceHasPointCloud() {
  AcDbHostApplicationServices* const services = acdbHostApplicationServices();
  AcDbDatabase* const database = services != nullptr ? services->workingDatabase() : nullptr;
  if (database == nullptr) {
    acutPrintf(L"\n无法获取数据库");
    return false;
  }
  AcDbBlockTable* blockTable = nullptr;
  if (database->getSymbolTable(blockTable, AcDb::kForRead) != Acad::eOk) {
    acutPrintf(L"\n无法获取块表");
    return false;
  }
  OpenedObject<AcDbBlockTableRecord> modelSpace =
      OpenModelSpace(OpenedObject<AcDbBlockTable>(blockTable));
  if (!modelSpace) {
    acutPrintf(L"\n无法获取模型空间");
    return false;
  }
  const std::unique_ptr<AcDbBlockTableRecordIterator> iterator =
      NewEntityIterator(std::move(modelSpace));
  if (!iterator) {
    acutPrintf(L"\n无法创建迭代器");
    return false;
  }
  return AnyPointCloud(*iterator);
}
