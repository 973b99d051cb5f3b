// Each test process points the temporary folder (and so the programs it starts) at a folder of its
// own and removes it at the end, whatever a conversion that went wrong may have left there.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "TempFolder.h"

namespace {

class PrivateTempDir : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_.emplace("vxconv-tmp");
    ::setenv("TMPDIR", folder_->path().c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::optional<vxtest::TempFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new PrivateTempDir);

}  // namespace
