#pragma once
// A drawing database: its block table with model and paper space, its
// drawing-modified state and saving it as a drawing file.

#include <memory>
#include <string>
#include <vector>

#include "AcDbBlockTable.h"

struct SecurityParams;

class AcDbDatabase : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcDbDatabase)
  explicit AcDbDatabase(bool buildDefaultDrawing = true);
  ~AcDbDatabase() override;
  AcDbDatabase(const AcDbDatabase&) = delete;
  AcDbDatabase& operator=(const AcDbDatabase&) = delete;

  Acad::ErrorStatus getSymbolTable(AcDbBlockTable*& table, AcDb::OpenMode mode);
  Acad::ErrorStatus getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode);
  // Writes the model-space entities in the given drawing format. Security
  // parameters are not supported (eNotImplementedYet).
  Acad::ErrorStatus saveAs(const ACHAR* fileName, bool bakAndRename = false,
                           AcDb::AcDbDwgVersion version = AcDb::kDHL_CURRENT,
                           const SecurityParams* security = nullptr);

  // Host side.
  bool isModified() const { return m_modified; }
  void setModified(bool modified) { m_modified = modified; }
  void markModified() { m_modified = true; }
  int openObjectCount() const { return m_openObjects; }
  void objectOpened() { ++m_openObjects; }
  void objectClosed() { --m_openObjects; }
  AcDbObjectId modelSpaceId() const;
  // The model-space entities that are not erased, in drawing order.
  std::vector<const AcDbEntity*> modelSpaceEntities() const;
  // Appends entity to model space through the open/close discipline.
  Acad::ErrorStatus appendToModelSpace(std::unique_ptr<AcDbEntity> entity);

 private:
  std::unique_ptr<AcDbBlockTable> m_blockTable;
  AcDbBlockTableRecord* m_modelSpace = nullptr;  // owned by the block table
  int m_openObjects = 0;
  bool m_modified = false;
};

class AcDbHostApplicationServices : public AcRxObject {
 public:
  ACRX_DECLARE_MEMBERS(AcDbHostApplicationServices)
  AcDbDatabase* workingDatabase() const { return m_workingDatabase; }
  void setWorkingDatabase(AcDbDatabase* database) { m_workingDatabase = database; }

 private:
  AcDbDatabase* m_workingDatabase = nullptr;
};

// The host's services; null when no host session is running.
AcDbHostApplicationServices* acdbHostApplicationServices();
