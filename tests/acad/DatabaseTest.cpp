// The drawing database: tables, the open/close discipline, iterating model
// space, saving the stand-in drawing file, and the document's lock and
// drawing-modified state.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AcApDocument.h"
#include "AcadSession.h"
#include "HostTestSupport.h"
#include "HostText.h"

namespace {

using hosttest::ScratchFolder;

// Looks up model space through the block table and closes the table so no object stays open; a
// failure is recorded by EXPECT and the id stays default.
AcDbObjectId modelSpaceOf(AcDbDatabase& database) {
  AcDbBlockTable* table = nullptr;
  EXPECT_EQ(database.getSymbolTable(table, AcDb::kForRead), Acad::eOk);
  AcDbObjectId id;
  EXPECT_EQ(table->getIdAt(L"*MODEL_SPACE", id), Acad::eOk);
  table->close();
  return id;
}

// A new database already has both layout records, while *Layout9 is absent; after close the
// pointer is still held, but lookups fail with eNotOpenForRead and no object stays open.
TEST(Database, a_new_drawing_has_model_and_paper_space) {
  AcDbDatabase database;
  AcDbBlockTable* table = nullptr;
  ASSERT_EQ(database.getSymbolTable(table, AcDb::kForRead), Acad::eOk);
  AcDbObjectId model, paper, none;
  EXPECT_EQ(table->getIdAt(ACDB_MODEL_SPACE, model), Acad::eOk);
  EXPECT_EQ(table->getIdAt(ACDB_PAPER_SPACE, paper), Acad::eOk);
  EXPECT_EQ(table->getIdAt(L"*Layout9", none), Acad::eKeyNotFound);
  EXPECT_NE(model, paper);
  EXPECT_EQ(model, database.modelSpaceId());
  table->close();
  EXPECT_EQ(table->getIdAt(ACDB_MODEL_SPACE, model), Acad::eNotOpenForRead);
  EXPECT_EQ(database.openObjectCount(), 0);
}

// Readers may share an object, but a write open then fails with eWasOpenForRead and leaves writer
// null; once both readers close, one writer gets it and readers get eWasOpenForWrite. Closing an
// object twice gives eNotOpenForRead, and the count returns to 0.
TEST(Database, objects_open_for_many_readers_or_one_writer) {
  AcDbDatabase database;
  const AcDbObjectId id = modelSpaceOf(database);
  AcDbBlockTableRecord *first = nullptr, *second = nullptr, *writer = nullptr;
  ASSERT_EQ(acdbOpenObject(first, id, AcDbBlockTableRecord::desc(), AcDb::kForRead), Acad::eOk);
  ASSERT_EQ(acdbOpenObject(second, id, AcDbBlockTableRecord::desc(), AcDb::kForRead), Acad::eOk);
  EXPECT_EQ(acdbOpenObject(writer, id, AcDbBlockTableRecord::desc(), AcDb::kForWrite),
            Acad::eWasOpenForRead);
  EXPECT_EQ(writer, nullptr);
  EXPECT_EQ(database.openObjectCount(), 2);
  first->close();
  second->close();
  ASSERT_EQ(acdbOpenObject(writer, id, AcDbBlockTableRecord::desc(), AcDb::kForWrite), Acad::eOk);
  EXPECT_EQ(acdbOpenObject(first, id, AcDbBlockTableRecord::desc(), AcDb::kForRead),
            Acad::eWasOpenForWrite);
  writer->close();
  EXPECT_EQ(writer->close(), Acad::eNotOpenForRead);
  EXPECT_EQ(database.openObjectCount(), 0);
}

// Model space is a block table record, not an entity, so opening it as AcDbEntity fails; a null id
// fails with eNullObjectId, and neither attempt leaves an object open.
TEST(Database, opening_as_the_wrong_class_or_a_null_id_fails) {
  AcDbDatabase database;
  AcDbEntity* entity = nullptr;
  EXPECT_EQ(acdbOpenObject(entity, modelSpaceOf(database), AcDbEntity::desc(), AcDb::kForRead),
            Acad::eNotThatKindOfClass);
  EXPECT_EQ(acdbOpenObject(entity, AcDbObjectId::kNull, AcDbEntity::desc(), AcDb::kForRead),
            Acad::eNullObjectId);
  EXPECT_EQ(database.openObjectCount(), 0);
}

// isA gives the most derived class's name and isKindOf also accepts every parent; cast returns
// null for an unrelated class and the same pointer for the object's own class.
TEST(Database, run_time_classes_know_their_names_and_parents) {
  const AcDbPointCloudEx cloud(L"a.rcs", AcGePoint3d{}, 1.0, 0.0);
  EXPECT_EQ(std::wstring(cloud.isA()->name()), L"AcDbPointCloudEx");
  EXPECT_TRUE(cloud.isKindOf(AcDbEntity::desc()));
  EXPECT_TRUE(cloud.isKindOf(AcDbObject::desc()));
  EXPECT_FALSE(cloud.isKindOf(AcDbLine::desc()));
  EXPECT_EQ(AcDbLine::cast(&cloud), nullptr);
  EXPECT_EQ(AcDbPointCloudEx::cast(&cloud), &cloud);
}

// Each test starts with model space holding line, circle and line, in that order.
class ModelSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(database.appendToModelSpace(std::make_unique<AcDbLine>()), Acad::eOk);
    ASSERT_EQ(database.appendToModelSpace(std::make_unique<AcDbCircle>()), Acad::eOk);
    ASSERT_EQ(database.appendToModelSpace(std::make_unique<AcDbLine>()), Acad::eOk);
  }

  // Class names met by an iterator created from a record that is closed at once.
  std::wstring walk(bool skipErased) {
    AcDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(acdbOpenObject(record, database.modelSpaceId(), AcDbBlockTableRecord::desc(), AcDb::kForRead),
              Acad::eOk);
    AcDbBlockTableRecordIterator* raw = nullptr;
    // The iterator is made while the record is open, and the record is closed before the walk,
    // which the test name relies on.
    EXPECT_EQ(record->newIterator(raw, true, skipErased), Acad::eOk);
    // Owns the iterator so it is freed however the walk ends.
    const std::unique_ptr<AcDbBlockTableRecordIterator> it(raw);
    record->close();
    std::wstring names;
    // start and step get the same skipErased flag, and getEntity's third argument is its opposite,
    // so erased entities can be opened whenever they are not skipped.
    for (it->start(true, skipErased); !it->done(); it->step(true, skipErased)) {
      AcDbEntity* entity = nullptr;
      const Acad::ErrorStatus es = it->getEntity(entity, AcDb::kForRead, !skipErased);
      EXPECT_EQ(es, Acad::eOk);
      // A failed open is recorded and skipped, so its name is left out instead of a null pointer
      // being read.
      if (es != Acad::eOk) continue;
      // Each name ends with ";", so three entities give "AcDbLine;AcDbCircle;AcDbLine;".
      names += std::wstring(entity->isA()->name()) + L";";
      entity->close();
    }
    return names;
  }

  // Erases the circle: a new iterator starts at the first entity and one step reaches the second.
  // The opens here are not checked.
  void eraseSecond() {
    AcDbBlockTableRecord* record = nullptr;
    acdbOpenObject(record, database.modelSpaceId(), AcDbBlockTableRecord::desc(), AcDb::kForRead);
    AcDbBlockTableRecordIterator* raw = nullptr;
    record->newIterator(raw);
    const std::unique_ptr<AcDbBlockTableRecordIterator> it(raw);
    record->close();
    it->step();
    AcDbEntity* entity = nullptr;
    ASSERT_EQ(it->getEntity(entity, AcDb::kForWrite), Acad::eOk);
    // Erasing marks the entity but keeps it in model space, where iterators that do not skip
    // erased entities still find it.
    EXPECT_EQ(entity->erase(), Acad::eOk);
    entity->close();
  }

  AcDbDatabase database;
};

TEST_F(ModelSpace, the_iterator_visits_entities_in_order_after_the_record_is_closed) {
  EXPECT_EQ(walk(true), L"AcDbLine;AcDbCircle;AcDbLine;");
  EXPECT_EQ(database.openObjectCount(), 0);
}

// After the circle is erased, skipping yields two names, not skipping yields all three, and
// modelSpaceEntities counts only the two left.
TEST_F(ModelSpace, erased_entities_are_skipped_only_when_asked) {
  eraseSecond();
  EXPECT_EQ(walk(true), L"AcDbLine;AcDbLine;");
  EXPECT_EQ(walk(false), L"AcDbLine;AcDbCircle;AcDbLine;");
  EXPECT_EQ(database.modelSpaceEntities().size(), 2u);
}

// While a reader holds model space, appendToModelSpace fails with eWasOpenForRead, the reader
// itself cannot append, and the count stays at the three from SetUp.
TEST_F(ModelSpace, appending_needs_model_space_free_for_writing) {
  AcDbBlockTableRecord* reader = nullptr;
  acdbOpenObject(reader, database.modelSpaceId(), AcDbBlockTableRecord::desc(), AcDb::kForRead);
  EXPECT_EQ(database.appendToModelSpace(std::make_unique<AcDbLine>()), Acad::eWasOpenForRead);
  EXPECT_EQ(reader->appendAcDbEntity(nullptr), Acad::eNotOpenForWrite);
  reader->close();
  EXPECT_EQ(database.modelSpaceEntities().size(), 3u);
}

// An empty database and a scratch folder; path turns a file name in the folder into the wide path
// saveAs takes.
class SaveAs : public ::testing::Test {
 protected:
  std::wstring path(const std::string& name) const { return acadhost::wideText(folder.file(name)); }
  AcDbDatabase database;
  ScratchFolder folder;
};

// Expected output is a header line, a format tag, one line per entity in order, and "end". A line
// gives its two end points; a point cloud gives location, scale and rotation, then its path last,
// blanks and all, unquoted.
TEST_F(SaveAs, writes_the_stand_in_drawing_file_with_the_format_and_entities) {
  database.appendToModelSpace(std::make_unique<AcDbLine>(AcGePoint3d{0, 0, 0}, AcGePoint3d{10, 0, 0}));
  database.appendToModelSpace(
      std::make_unique<AcDbPointCloudEx>(L"/scans/site one.rcs", AcGePoint3d{1, 2, 3}, 2, 0));
  // kDHL_2010 is written with the tag AC1024.
  ASSERT_EQ(database.saveAs(path("site.dwg").c_str(), false, AcDb::kDHL_2010), Acad::eOk);
  EXPECT_EQ(hosttest::readFile(folder.file("site.dwg")),
            "ACADHOST DRAWING\n"
            "format AC1024\n"
            "entity AcDbLine 0,0,0 10,0,0\n"
            "entity AcDbPointCloudEx 1,2,3 2 0 /scans/site one.rcs\n"
            "end\n");
}

// An empty database writes only header, format and end; kDHL_2013 maps to AC1027 and kDHL_2018 to
// AC1032.
TEST_F(SaveAs, each_supported_format_has_its_tag) {
  ASSERT_EQ(database.saveAs(path("a.dwg").c_str(), false, AcDb::kDHL_2013), Acad::eOk);
  ASSERT_EQ(database.saveAs(path("b.dwg").c_str(), false, AcDb::kDHL_2018), Acad::eOk);
  EXPECT_EQ(hosttest::readFile(folder.file("a.dwg")), "ACADHOST DRAWING\nformat AC1027\nend\n");
  EXPECT_EQ(hosttest::readFile(folder.file("b.dwg")), "ACADHOST DRAWING\nformat AC1032\nend\n");
}

// An unsupported version gives eNotImplementedYet and creates no file; empty and null names give
// eInvalidInput; a missing folder gives eFileAccessErr.
TEST_F(SaveAs, fails_without_writing_for_bad_names_formats_and_folders) {
  EXPECT_EQ(database.saveAs(path("v.dwg").c_str(), false, static_cast<AcDb::AcDbDwgVersion>(30)),
            Acad::eNotImplementedYet);
  EXPECT_FALSE(hosttest::fileExists(folder.file("v.dwg")));
  EXPECT_EQ(database.saveAs(L"", false, AcDb::kDHL_2010), Acad::eInvalidInput);
  EXPECT_EQ(database.saveAs(nullptr, false, AcDb::kDHL_2010), Acad::eInvalidInput);
  EXPECT_EQ(database.saveAs(path("no/such/folder/x.dwg").c_str(), false, AcDb::kDHL_2010),
            Acad::eFileAccessErr);
}

// With the second argument true, the drawing already at the path is kept beside the new one with a
// .bak extension.
TEST_F(SaveAs, bak_and_rename_keeps_the_previous_drawing) {
  hosttest::writeFile(folder.file("site.dwg"), "old");
  ASSERT_EQ(database.saveAs(path("site.dwg").c_str(), true, AcDb::kDHL_2010), Acad::eOk);
  EXPECT_EQ(hosttest::readFile(folder.file("site.bak")), "old");
}

// The observer is called even for a failed save, with the wide path and the failing status.
TEST_F(SaveAs, the_session_observes_every_save_with_its_status) {
  acadhost::AcadSession session;
  std::wstring seenPath;
  Acad::ErrorStatus seenStatus = Acad::eOk;
  session.setSaveObserver([&](AcDbDatabase&, const std::wstring& p, Acad::ErrorStatus es) {
    seenPath = p;
    seenStatus = es;
  });
  database.saveAs(path("missing/x.dwg").c_str(), false, AcDb::kDHL_2010);
  EXPECT_EQ(seenPath, path("missing/x.dwg"));
  EXPECT_EQ(seenStatus, Acad::eFileAccessErr);
}

// The document comes from the session, so the document manager knows it.
class Documents : public ::testing::Test {
 protected:
  void SetUp() override { document = session.newDocument(); }
  acadhost::AcadSession session;
  AcApDocument* document = nullptr;
};

// pushDbmod saves the modified flag and popDbmod restores it, undoing markModified in between; a
// pop with nothing pushed gives eNotApplicable.
TEST_F(Documents, push_and_pop_restore_the_drawing_modified_state) {
  EXPECT_EQ(document->pushDbmod(), Acad::eOk);
  document->database()->markModified();
  EXPECT_EQ(document->popDbmod(), Acad::eOk);
  EXPECT_FALSE(document->database()->isModified());
  EXPECT_EQ(document->popDbmod(), Acad::eNotApplicable);
}

// Locks nest, so two locks need two unlocks; a third unlock gives eNotLocked and is counted by
// unmatchedUnlocks. After refuseLocks, locking fails with eLockViolation, and a null document
// gives eNoDocument.
TEST_F(Documents, locks_nest_and_an_unlock_without_a_lock_is_noticed) {
  AcApDocManager* const manager = acDocManagerPtr();
  EXPECT_EQ(manager->lockDocument(document, AcAp::kWrite, nullptr, nullptr, true), Acad::eOk);
  EXPECT_EQ(manager->lockDocument(document), Acad::eOk);
  EXPECT_EQ(document->myLockMode(), AcAp::kWrite);
  EXPECT_EQ(manager->unlockDocument(document), Acad::eOk);
  EXPECT_EQ(manager->unlockDocument(document), Acad::eOk);
  EXPECT_EQ(manager->unlockDocument(document), Acad::eNotLocked);
  EXPECT_EQ(document->unmatchedUnlocks(), 1);
  document->refuseLocks(true);
  EXPECT_EQ(manager->lockDocument(document), Acad::eLockViolation);
  EXPECT_EQ(manager->lockDocument(nullptr), Acad::eNoDocument);
}

// A new document becomes current and its database the working one; activating the first switches
// both back, no current document means no working database, and closing one of two leaves one.
TEST_F(Documents, the_working_database_follows_the_current_document) {
  AcApDocument* const second = session.newDocument();
  EXPECT_EQ(acDocManagerPtr()->curDocument(), second);
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), second->database());
  EXPECT_EQ(acDocManagerPtr()->activateDocument(document), Acad::eOk);
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), document->database());
  session.setCurrentDocument(nullptr);
  EXPECT_EQ(acDocManagerPtr()->curDocument(), nullptr);
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), nullptr);
  session.closeDocument(document);
  EXPECT_EQ(acDocManagerPtr()->documentCount(), 1);
}

}  // namespace
