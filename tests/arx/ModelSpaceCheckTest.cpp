// Looking for a point cloud in the working drawing's model space.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcApDocument.h"
#include "AcadSession.h"
#include "ModelSpaceCheck.h"

namespace {

// Entities whose class names do and do not contain "PointCloud".
class SurveyPointCloudMarker : public AcDbEntity {
 public:
  // Its class name contains "PointCloud", so it is expected to count as a point cloud.
  ACRX_DECLARE_MEMBERS(SurveyPointCloudMarker)
  std::wstring drawingFileFields() const override { return L""; }
};
ACRX_DEFINE_MEMBERS(SurveyPointCloudMarker, AcDbEntity)

class SurveyPointcloudNote : public AcDbEntity {
 public:
  // Its class name has "Pointcloud" with a lower-case c, and it is expected not to match, so the
  // name test is case-sensitive.
  ACRX_DECLARE_MEMBERS(SurveyPointcloudNote)
  std::wstring drawingFileFields() const override { return L""; }
};
ACRX_DEFINE_MEMBERS(SurveyPointcloudNote, AcDbEntity)

using EntityMaker = std::function<std::unique_ptr<AcDbEntity>()>;

std::unique_ptr<AcDbEntity> line() { return std::make_unique<AcDbLine>(); }
std::unique_ptr<AcDbEntity> circle() { return std::make_unique<AcDbCircle>(); }
// A point cloud entity naming s.rcs at the origin; the other makers build plain entities for the
// case list.
std::unique_ptr<AcDbEntity> cloud() {
  return std::make_unique<AcDbPointCloudEx>(L"s.rcs", AcGePoint3d{}, 1.0, 0.0);
}
std::unique_ptr<AcDbEntity> marker() { return std::make_unique<SurveyPointCloudMarker>(); }
std::unique_ptr<AcDbEntity> note() { return std::make_unique<SurveyPointcloudNote>(); }

// entities are appended to model space in order; eraseLast erases the last one before the check;
// found is the expected result.
struct ModelSpaceCase {
  const char* name;
  std::vector<EntityMaker> entities;
  bool eraseLast;
  bool found;
};

void PrintTo(const ModelSpaceCase& c, std::ostream* os) { *os << c.name; }

// Each test gets its own host session with one new document, which becomes the working drawing.
class DrawingFixture : public ::testing::Test {
 protected:
  void SetUp() override { document = session.newDocument(); }
  AcDbDatabase& database() { return *document->database(); }

  acadhost::AcadSession session;
  AcApDocument* document = nullptr;
};

class ModelSpaceCheck : public DrawingFixture, public ::testing::WithParamInterface<ModelSpaceCase> {};

// With atBeginning false the iterator starts at the end, so getEntity yields the last appended
// entity. The record is closed as soon as the iterator exists, and the unique_ptr deletes the
// iterator on every return, including the ASSERT path.
void eraseLastEntity(AcDbDatabase& database) {
  AcDbBlockTableRecord* record = nullptr;
  acdbOpenObject(record, database.modelSpaceId(), AcDbBlockTableRecord::desc(), AcDb::kForRead);
  AcDbBlockTableRecordIterator* raw = nullptr;
  record->newIterator(raw, false, true);
  const std::unique_ptr<AcDbBlockTableRecordIterator> it(raw);
  record->close();
  AcDbEntity* entity = nullptr;
  ASSERT_EQ(it->getEntity(entity, AcDb::kForWrite), Acad::eOk);
  entity->erase();
  entity->close();
}

// Besides the result, a successful check must print nothing and leave no object open.
TEST_P(ModelSpaceCheck, finds_an_entity_whose_class_name_holds_point_cloud) {
  for (const EntityMaker& make : GetParam().entities) {
    ASSERT_EQ(database().appendToModelSpace(make()), Acad::eOk);
  }
  if (GetParam().eraseLast) eraseLastEntity(database());
  EXPECT_EQ(ModelSpaceHasPointCloud(), GetParam().found);
  EXPECT_EQ(session.commandLineText(), L"");
  EXPECT_EQ(database().openObjectCount(), 0);
}

// A cloud is found wherever it sits in model space; an erased cloud is skipped.
INSTANTIATE_TEST_SUITE_P(
    Drawings, ModelSpaceCheck,
    ::testing::Values(ModelSpaceCase{"empty", {}, false, false},
                      ModelSpaceCase{"lines_and_circles", {line, circle, line}, false, false},
                      ModelSpaceCase{"point_cloud_alone", {cloud}, false, true},
                      ModelSpaceCase{"point_cloud_first", {cloud, line, circle}, false, true},
                      ModelSpaceCase{"point_cloud_last", {line, circle, cloud}, false, true},
                      ModelSpaceCase{"other_point_cloud_class", {line, marker}, false, true},
                      ModelSpaceCase{"name_differs_in_case", {note}, false, false},
                      ModelSpaceCase{"erased_point_cloud", {line, cloud}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ModelSpaceUnreadable : public DrawingFixture {};

// With no current document the check returns false and prints only the database message.
TEST_F(ModelSpaceUnreadable, without_a_working_database) {
  session.setCurrentDocument(nullptr);
  EXPECT_FALSE(ModelSpaceHasPointCloud());
  EXPECT_EQ(session.commandLineText(), L"\n无法获取数据库");
}

// The test holds the block table open for write, so the check must fail with the block table
// message. The table is closed afterwards to show nothing else was left open.
TEST_F(ModelSpaceUnreadable, while_the_block_table_is_open_for_write) {
  AcDbBlockTable* table = nullptr;
  ASSERT_EQ(database().getSymbolTable(table, AcDb::kForWrite), Acad::eOk);
  EXPECT_FALSE(ModelSpaceHasPointCloud());
  EXPECT_EQ(session.commandLineText(), L"\n无法获取块表");
  table->close();
  EXPECT_EQ(database().openObjectCount(), 0);
}

// Model space is held open for write, so the check fails with the model-space message. The count
// of 1 shows the check closed the block table it opened.
TEST_F(ModelSpaceUnreadable, while_model_space_is_open_for_write_and_the_table_is_closed_again) {
  ASSERT_EQ(database().appendToModelSpace(cloud()), Acad::eOk);
  AcDbBlockTableRecord* record = nullptr;
  ASSERT_EQ(acdbOpenObject(record, database().modelSpaceId(), AcDbBlockTableRecord::desc(), AcDb::kForWrite),
            Acad::eOk);
  EXPECT_FALSE(ModelSpaceHasPointCloud());
  EXPECT_EQ(session.commandLineText(), L"\n无法获取模型空间");
  EXPECT_EQ(database().openObjectCount(), 1);  // only the test's own open
  record->close();
}

}  // namespace
