// The run's list of temporary files: a name stays on it until the kit has removed its file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExSystemServices.h"
#include "FileSystem.h"
#include "RxObjectImpl.h"
#include "TempFileRegistry.h"

namespace {

TEST(TempFileRegistry, a_name_stays_listed_until_its_file_is_removed) {
  odTrackTempFiles();
  odTakeTempFileNames();  // what earlier tests of this process left
  char folder[] = "/tmp/vxregistryXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string in = std::string(folder) + "/";
  OdStaticRxObject<ExSystemServices> services;
  const auto named = [&](const std::string& name) {
    const OdString path(in + name, CP_UTF_8);
    odTempFileNamed(path);
    services.createFile(path, kFileWrite, kShareReadWrite, kCreateNew).release();
    return path;
  };
  const OdString deletedOnClose = named("deleted");
  const OdString removed = named("removed");
  const OdString kept = named("kept");
  const OdString target(in + "out.rcs", CP_UTF_8);
  const OdString replacement = odReplacementPathFor(target, L"1234");
  services.createFile(replacement, kFileWrite, kShareReadWrite, kCreateNew).release();

  services.createFile(deletedOnClose, kFileDeleteOnClose, kShareNone, kOpenExisting).release();
  EXPECT_TRUE(odRemoveFile(removed));
  odReplaceFile(replacement, target);

  EXPECT_EQ(odTakeTempFileNames(), std::vector<std::string>{kept.toUtf8()});
  EXPECT_TRUE(odTakeTempFileNames().empty()) << "taking the names empties the list";
  std::filesystem::remove_all(folder);
}

}  // namespace
