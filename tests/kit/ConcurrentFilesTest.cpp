/*
 * Drives ExSystemServices::createFile from several threads that share one services object. Each
 * thread writes, reads back and deletes its own GUID-named files. The test counts the round trips
 * that came back intact with the file gone. Streams are scoped so each handle is released before
 * the next open of the same path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ExSystemServices.h"
#include "RxObjectImpl.h"
#include "TempFolder.h"

using vxtest::TempFolder;

namespace {

constexpr int kThreads = 8;
constexpr int kFilesPerThread = 40;
constexpr OdUInt32 kRecords = 500;

// One thread's life of a temporary file: create, write, read back, delete on close.
bool roundTripOneFile(ExSystemServices& services, const std::string& folder, OdUInt32 seed) {
  // The GUID name keeps every thread's files apart in the one folder.
  const OdString path = OdString(folder + "/", CP_UTF_8) + services.createGuidString();
  {
    OdStreamBufPtr out = services.createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
    for (OdUInt32 i = 0; i < kRecords; ++i) {
      const OdUInt32 value = seed + i;
      out->putBytes(&value, sizeof value);
    }
  }
  bool intact = true;
  {
    OdStreamBufPtr in = services.createFile(path, kFileRead, kShareReadWrite, kOpenExisting);
    for (OdUInt32 i = 0; i < kRecords; ++i) {
      OdUInt32 value = 0;
      in->getBytes(&value, sizeof value);
      intact = intact && value == seed + i;
    }
  }
  // The returned stream is a temporary released at the end of the statement, which deletes the
  // file. The earlier scopes matter because a share-none delete handle conflicts with any handle
  // still open.
  services.createFile(path, kFileDeleteOnClose, kShareNone, kOpenExisting);
  return intact && !TempFolder::exists(path.toUtf8());
}

TEST(ConcurrentFiles, threads_create_read_and_delete_their_own_files_independently) {
  const TempFolder folder;
  OdStaticRxObject<ExSystemServices> services;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int f = 0; f < kFilesPerThread; ++f) {
        // Seed ranges do not overlap: f*1000 stays below 40000 and records add at most 499, so for
        // example t=2, f=3 writes 203000 to 203499.
        if (roundTripOneFile(services, folder.path(), static_cast<OdUInt32>(t * 100000 + f * 1000))) ++good;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kFilesPerThread);
}

}  // namespace
