/*
 * Builds a drawing database around a block table and writes its model space to a drawing file. The
 * constructor creates the table and, by default, the model and paper space records, leaving each
 * one closed. Later access opens them through acdbOpenObject and closes them again, and the
 * open-object counter tracks this. saveAs collects the live model-space entities as class name
 * plus fields, optionally moves an existing file aside to .bak, passes the lines to the
 * drawing-file writer and reports the outcome to the current session if there is one.
 */
#include "AcDbDatabase.h"

#include <cstdio>

#include "AcadSession.h"
#include "DrawingFile.h"
#include "HostText.h"

ACRX_DEFINE_MEMBERS(AcDbDatabase, AcRxObject)
ACRX_DEFINE_MEMBERS(AcDbHostApplicationServices, AcRxObject)

AcDbDatabase::AcDbDatabase(bool buildDefaultDrawing) {
  m_blockTable = std::make_unique<AcDbBlockTable>();
  m_blockTable->becomeResident(this);
  // Without a default drawing there is no model space, so modelSpaceId is null and
  // appendToModelSpace fails at the open.
  if (buildDefaultDrawing) {
    m_modelSpace = static_cast<AcDbBlockTableRecord*>(
        m_blockTable->addResidentRecord(std::make_unique<AcDbBlockTableRecord>(ACDB_MODEL_SPACE)));
    m_blockTable->addResidentRecord(std::make_unique<AcDbBlockTableRecord>(ACDB_PAPER_SPACE));
  }
  // Everything built here ends closed, so the open count is back to zero.
  m_blockTable->close();
}

AcDbDatabase::~AcDbDatabase() = default;

Acad::ErrorStatus AcDbDatabase::getSymbolTable(AcDbBlockTable*& table, AcDb::OpenMode mode) {
  // The usual open rules apply, so this fails while the table is open for write elsewhere; the
  // caller must close the table.
  return acdbOpenObject(table, m_blockTable->objectId(), AcDbBlockTable::desc(), mode, false);
}

Acad::ErrorStatus AcDbDatabase::getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode) {
  return getSymbolTable(table, mode);
}

AcDbObjectId AcDbDatabase::modelSpaceId() const {
  return m_modelSpace != nullptr ? m_modelSpace->objectId() : AcDbObjectId();
}

std::vector<const AcDbEntity*> AcDbDatabase::modelSpaceEntities() const {
  std::vector<const AcDbEntity*> entities;
  if (m_modelSpace == nullptr) return entities;
  for (const auto& entity : m_modelSpace->entities()) {
    // Erased entities are skipped and the rest keep their append order.
    if (!entity->isErased()) entities.push_back(entity.get());
  }
  return entities;
}

Acad::ErrorStatus AcDbDatabase::appendToModelSpace(std::unique_ptr<AcDbEntity> entity) {
  AcDbBlockTableRecord* record = nullptr;
  const Acad::ErrorStatus opened =
      acdbOpenObject(record, modelSpaceId(), AcDbBlockTableRecord::desc(), AcDb::kForWrite);
  if (opened != Acad::eOk) return opened;
  // The unique_ptr keeps ownership until the append succeeds, so on failure the entity is
  // destroyed when this function returns.
  AcDbEntity* const raw = entity.get();
  const Acad::ErrorStatus es = record->appendAcDbEntity(raw);
  if (es == Acad::eOk) {
    entity.release();  // the record owns it now
    // The append left the entity open for write; closing it balances the open count.
    raw->close();
  }
  // The record is closed whether or not the append succeeded.
  record->close();
  return es;
}

namespace {

// Renames an existing file by replacing its last extension with .bak: "out/a.dwg" becomes
// "out/a.bak". A dot before the last slash is not an extension, so "v1.0/a" becomes "v1.0/a.bak".
// A missing file is left alone and a failed rename is ignored.
void keepBackup(const std::string& path) {
  std::FILE* existing = std::fopen(path.c_str(), "rb");
  if (existing == nullptr) return;
  std::fclose(existing);
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::rename(path.c_str(), ((hasExtension ? path.substr(0, dot) : path) + ".bak").c_str());
}

}  // namespace

Acad::ErrorStatus AcDbDatabase::saveAs(const ACHAR* fileName, bool bakAndRename,
                                       AcDb::AcDbDwgVersion version,
                                       const SecurityParams* security) {
  const std::wstring name = fileName != nullptr ? fileName : L"";
  Acad::ErrorStatus es = Acad::eOk;
  const std::optional<std::string> tag = acadhost::drawingFormatTag(version);
  // An empty or null name fails first, then an unknown version or any security parameters.
  if (name.empty()) {
    es = Acad::eInvalidInput;
  } else if (!tag || security != nullptr) {
    es = Acad::eNotImplementedYet;
  } else {
    std::vector<acadhost::DrawingFileEntity> lines;
    for (const AcDbEntity* e : modelSpaceEntities()) {
      lines.push_back({e->isA()->name(), e->drawingFileFields()});
    }
    const std::string path = acadhost::narrowText(name);
    if (bakAndRename) keepBackup(path);
    std::string error;
    // The writer's error text is discarded; only a successful write yields eOk.
    if (!acadhost::writeDrawingFile(path, *tag, lines, error)) es = Acad::eFileAccessErr;
  }
  // The session hears of every attempt, failures included.
  if (acadhost::AcadSession* session = acadhost::AcadSession::current()) {
    session->databaseSaved(*this, name, es);
  }
  return es;
}
