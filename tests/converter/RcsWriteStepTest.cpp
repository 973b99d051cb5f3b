#include "RcsWriteStep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConsoleCapture.h"
#include "ConvertLas.h"
#include "RxKit.h"

namespace veltrax {
namespace {

using test::ConsoleCapture;

std::wstring& printed() { return ConsoleCapture::text(); }

class RcsWriteStep : public ::testing::Test {
 protected:
  static std::shared_ptr<const PtsPointArray> someRecords() {
    auto records = std::make_shared<PtsPointArray>();
    for (int i = 0; i < 10; ++i) records->push_back(PtsPoint{i * 1.0, i * 2.0, i * 0.5, 1.0f, 1, 2, 3});
    return records;
  }

  const ConsoleCapture m_console;  // for the test's life
};

TEST_F(RcsWriteStep, refuses_no_path_or_no_records_without_starting_the_kit) {
  EXPECT_EQ(writeRcsFromPoints("/tmp/out.rcs", std::make_shared<PtsPointArray>(), true, true),
            InvalidParameter);
  EXPECT_EQ(writeRcsFromPoints("/tmp/out.rcs", nullptr, true, true), InvalidParameter);
  EXPECT_EQ(writeRcsFromPoints("", someRecords(), true, true), InvalidParameter);
  EXPECT_EQ(writeRcsFromPoints(nullptr, someRecords(), true, true), InvalidParameter);
  EXPECT_FALSE(odrxIsInitialized());
  EXPECT_TRUE(printed().empty());
}

// Any failure of the writer prints the kit error's description once, on a line of its
// own, returns RcsWriteFailed and leaves the kit stopped.
TEST_F(RcsWriteStep, a_writer_failure_prints_the_kit_error_and_stops_the_kit) {
  const auto records = someRecords();
  const std::string path = "/nonexistent-folder/out.rcs";
  EXPECT_EQ(writeRcsFromPoints(path.c_str(), records, true, true), RcsWriteFailed);
  EXPECT_FALSE(printed().empty());
  EXPECT_EQ(printed().find(L'\n'), printed().size() - 1) << "the description ends its one line";
  EXPECT_FALSE(odrxIsInitialized());
  EXPECT_EQ(records.use_count(), 1);  // the data source and its iterator are gone

  // The process can run another conversion afterwards.
  printed().clear();
  EXPECT_EQ(writeRcsFromPoints(path.c_str(), records, false, false), RcsWriteFailed);
  EXPECT_FALSE(printed().empty());
  EXPECT_FALSE(odrxIsInitialized());
}

}  // namespace
}  // namespace veltrax
