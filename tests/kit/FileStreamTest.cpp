/*
 * Exercises the buffered stream that ExSystemServices::createFile returns, through seek, tell,
 * byte and block reads and writes, length, flush and copyDataTo. Each test opens files in the
 * fixture's TempFolder with chosen access and creation flags, often over content written there
 * first. Each test then compares what the stream reports with what TempFolder::read finds on disk,
 * releasing the stream or leaving its scope before any on-disk check. Off Windows, a parameterised
 * suite makes writes fail and checks the file name and system reason the error carries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExSystemServices.h"
#include "FileStream.h"
#include "OdErrorTypes.h"
#include "RxObjectImpl.h"
#include "TempFileRegistry.h"
#include "TempFolder.h"
#ifndef _WIN32
#include "FileSizeLimit.h"
#endif

using vxtest::TempFolder;

namespace {

// Size of one written record; 20000 of them make the round-trip file span many stream buffers.
constexpr std::size_t kRecordSize = 40;

// Byte i is (i*7 + i/251) mod 256, e.g. i=1 gives 7 and i=251 gives 1758 mod 256 = 222. Bytes 256
// apart differ by the i/251 step of 1 or 2, so a chunk read or written at a shifted offset does
// not compare equal by accident.
std::string numberedBytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

class FileStream : public ::testing::Test {
 protected:
  OdStreamBufPtr open(const std::string& name, OdUInt32 access, OdUInt32 creation) {
    return m_services.createFile(OdString(m_folder.file(name), CP_UTF_8), access, kShareReadWrite, creation);
  }
  OdStreamBufPtr openWith(const std::string& name, const std::string& content) {
    TempFolder::write(m_folder.file(name), content);
    return open(name, kFileRead | kFileWrite, kOpenExisting);
  }

  TempFolder m_folder;
  OdStaticRxObject<ExSystemServices> m_services;
};

struct SeekCase {
  OdInt64 offset;
  OdSeekOrigin origin;
  OdUInt64 expected;
};

std::ostream& operator<<(std::ostream& os, const SeekCase& c) {
  return os << c.offset << " from origin " << static_cast<int>(c.origin);
}

class FileStreamSeek : public FileStream, public ::testing::WithParamInterface<SeekCase> {};

// Every case starts after reading byte 10, so the stream sits at 11 and kSeekFromCurrent counts
// from there: 5 gives 16, -11 gives 0.
TEST_P(FileStreamSeek, seeks_from_start_current_and_end) {
  const std::string content = numberedBytes(100);
  OdStreamBufPtr stream = openWith("seek.bin", content);
  stream->seek(10, kSeekFromStart);
  EXPECT_EQ(stream->getByte(), static_cast<OdUInt8>(content[10]));  // now at 11
  const SeekCase& c = GetParam();
  EXPECT_EQ(stream->seek(c.offset, c.origin), c.expected);
  EXPECT_EQ(stream->tell(), c.expected);
  // Positions at or past the 100-byte end, such as 100 and 120, have no byte to read, so only the
  // seek is checked there.
  if (c.expected < content.size()) {
    EXPECT_EQ(stream->getByte(), static_cast<OdUInt8>(content[c.expected]));
  }
}

INSTANTIATE_TEST_SUITE_P(Origins, FileStreamSeek,
                         ::testing::Values(SeekCase{5, kSeekFromStart, 5}, SeekCase{5, kSeekFromCurrent, 16},
                                           SeekCase{-11, kSeekFromCurrent, 0}, SeekCase{-5, kSeekFromEnd, 95},
                                           SeekCase{0, kSeekFromEnd, 100}, SeekCase{20, kSeekFromEnd, 120}));

// Going 4 back from the end of the 3-byte file would reach position -1.
TEST_F(FileStream, seek_before_the_start_is_invalid_input) {
  OdStreamBufPtr stream = openWith("neg.bin", "abc");
  try {
    stream->seek(-4, kSeekFromEnd);
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidInput);
  }
}

// A 40-byte record from a 39-byte file comes up one byte short.
TEST_F(FileStream, read_past_the_end_raises_unexpected_end_of_file) {
  OdStreamBufPtr stream = openWith("short.bin", numberedBytes(39));
  std::vector<OdUInt8> record(kRecordSize);
  try {
    stream->getBytes(record.data(), record.size());
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eEndOfFile);
    EXPECT_EQ(e.description(), OdString(L"Unexpected end of file"));
  }
  // After the failed read, seeking to the end still puts the stream at end of file, where a
  // single-byte read throws too.
  stream->seek(0, kSeekFromEnd);
  EXPECT_TRUE(stream->isEof());
  EXPECT_THROW(stream->getByte(), OdError);
}

// A request of twice the buffer size against a file only 10 bytes longer than one buffer must fail
// as well.
TEST_F(FileStream, large_read_past_the_end_raises_too) {
  OdStreamBufPtr stream = openWith("big-short.bin", numberedBytes(OdFileStream::kBufferSize + 10));
  std::vector<OdUInt8> all(OdFileStream::kBufferSize * 2);
  EXPECT_THROW(stream->getBytes(all.data(), all.size()), OdError);
}

TEST_F(FileStream, records_round_trip_across_buffer_boundaries) {
  // 20000 records of 40 bytes plus a 13-byte tail make 800013 bytes, written and read back over
  // many buffer fills.
  const std::string content = numberedBytes(kRecordSize * 20000 + 13);  // several buffers, odd tail
  {
    OdStreamBufPtr out = open("records.bin", kFileWrite, kCreateAlways);
    std::size_t at = 0;
    // Each record goes out as one 24-byte putBytes and 16 single putByte calls, so writes of both
    // kinds straddle buffer edges; the last putBytes writes the 13-byte tail.
    while (at + kRecordSize <= content.size()) {
      out->putBytes(content.data() + at, 24);
      for (std::size_t i = 24; i < kRecordSize; ++i) out->putByte(static_cast<OdUInt8>(content[at + i]));
      at += kRecordSize;
    }
    out->putBytes(content.data() + at, content.size() - at);
    EXPECT_EQ(out->length(), content.size());
  }
  // out left its scope above, so every byte it buffered must be on disk by now.
  ASSERT_EQ(TempFolder::read(m_folder.file("records.bin")), content);

  OdStreamBufPtr in = open("records.bin", kFileRead, kOpenExisting);
  std::string back(content.size(), '\0');
  // Read sizes cycle through one byte, a record, odd small counts and more than a buffer, so reads
  // start at shifting offsets within the buffer.
  const std::size_t sizes[] = {1, 40, 3, OdFileStream::kBufferSize + 5, 7};
  std::size_t at = 0;
  for (std::size_t i = 0; at < back.size(); ++i) {
    // The last take is clipped to what is left; a clipped take of 1 also goes through getByte.
    const std::size_t take = std::min(sizes[i % 5], back.size() - at);
    if (take == 1) {
      back[at] = static_cast<char>(in->getByte());
    } else {
      in->getBytes(&back[at], take);
    }
    at += take;
  }
  EXPECT_EQ(back, content);
  EXPECT_TRUE(in->isEof());
}

TEST_F(FileStream, overwrite_in_the_middle_is_seen_by_reads_and_on_disk) {
  OdStreamBufPtr stream = openWith("patch.bin", std::string(100, 'a'));
  stream->seek(50, kSeekFromStart);
  EXPECT_EQ(stream->getByte(), 'a');
  // Reading byte 50 moved the stream to 51, so stepping back one makes the write start at 50 and
  // end before 53.
  stream->seek(-1, kSeekFromCurrent);
  stream->putBytes("XYZ", 3);
  EXPECT_EQ(stream->tell(), 53u);
  EXPECT_EQ(stream->getByte(), 'a');
  stream->seek(49, kSeekFromStart);
  char check[5] = {};
  stream->getBytes(check, 5);
  EXPECT_EQ(std::string(check, 5), "aXYZa");
  EXPECT_EQ(stream->length(), 100u);
  // After release the file must hold the patch at 50 to 52 and 'a' elsewhere: 50 + 3 + 47 bytes.
  stream.release();
  EXPECT_EQ(TempFolder::read(m_folder.file("patch.bin")), std::string(50, 'a') + "XYZ" + std::string(47, 'a'));
}

// After 's' the length is 1, so 4 from the end is position 5; writing 'e' there leaves positions 1
// to 4 as zero bytes and a length of 6.
TEST_F(FileStream, write_beyond_the_end_fills_the_gap_with_zeros) {
  OdStreamBufPtr stream = open("gap.bin", kFileRead | kFileWrite, kCreateNew);
  stream->putByte('s');
  stream->seek(4, kSeekFromEnd);
  stream->putByte('e');
  EXPECT_EQ(stream->length(), 6u);
  stream.release();
  EXPECT_EQ(TempFolder::read(m_folder.file("gap.bin")), std::string("s\0\0\0\0e", 6));
}

// The writer's length already counts its 5 buffered bytes; a reader opened after the release must
// see them.
TEST_F(FileStream, buffered_writes_reach_a_second_handle_after_release) {
  OdStreamBufPtr writer = open("late.bin", kFileWrite, kCreateAlways);
  writer->putBytes("hello", 5);
  EXPECT_EQ(writer->length(), 5u);
  writer.release();
  OdStreamBufPtr reader = open("late.bin", kFileRead, kOpenExisting);
  char back[5];
  reader->getBytes(back, 5);
  EXPECT_EQ(std::string(back, 5), "hello");
}

// The same file, opened read-only, refuses writes with eFileAccessErr; opened write-only, it
// refuses reads.
TEST_F(FileStream, access_rights_are_enforced_per_stream) {
  TempFolder::write(m_folder.file("rights.bin"), "data");
  OdStreamBufPtr reader = open("rights.bin", kFileRead, kOpenExisting);
  try {
    reader->putByte('x');
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eFileAccessErr);
  }
  OdStreamBufPtr writer = open("rights.bin", kFileWrite, kOpenExisting);
  EXPECT_THROW(writer->getByte(), OdError);
}

TEST_F(FileStream, copy_range_appends_at_destination_position_and_keeps_source_position) {
  const std::string content = numberedBytes(OdFileStream::kBufferSize * 5);
  OdStreamBufPtr source = openWith("source.bin", content);
  OdStreamBufPtr target = openWith("target.bin", "HEAD");
  target->seek(0, kSeekFromEnd);
  source->seek(7, kSeekFromStart);

  // Bytes [100, 4*kBufferSize+3) of a five-buffer source start and end inside buffers; they go
  // after "HEAD" at the target's end.
  const OdUInt64 from = 100;
  const OdUInt64 to = OdFileStream::kBufferSize * 4 + 3;
  source->copyDataTo(target.get(), from, to);

  // The source stays at 7 while the target moves on by the to - from bytes it received after
  // position 4.
  EXPECT_EQ(source->tell(), 7u);
  EXPECT_EQ(target->tell(), 4 + (to - from));
  target.release();
  EXPECT_EQ(TempFolder::read(m_folder.file("target.bin")), "HEAD" + content.substr(from, to - from));
}

TEST_F(FileStream, copy_range_beyond_the_source_end_raises_end_of_file) {
  OdStreamBufPtr source = openWith("small.bin", "0123456789");
  OdStreamBufPtr target = open("out.bin", kFileWrite, kCreateAlways);
  try {
    // From 5 to 11 runs one byte past the 10-byte source.
    source->copyDataTo(target.get(), 5, 11);
    FAIL() << "no error raised";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eEndOfFile);
  }
  // A range whose start lies after its end is refused as well.
  EXPECT_THROW(source->copyDataTo(target.get(), 6, 5), OdError);
}

TEST_F(FileStream, empty_copy_changes_nothing) {
  OdStreamBufPtr source = openWith("a.bin", "abc");
  OdStreamBufPtr target = open("b.bin", kFileWrite, kCreateAlways);
  // Equal start and end make an empty range: no error and no byte written.
  source->copyDataTo(target.get(), 2, 2);
  EXPECT_EQ(target->length(), 0u);
}

}  // namespace

namespace {

// A full disk shows on flush, not only when the stream is closed.
TEST_F(FileStream, flush_reports_a_failed_write) {
  OdStreamBufPtr stream =
      m_services.createFile(OdString(L"/dev/full"), kFileWrite, kShareReadWrite, kOpenExisting);
  const std::string bytes = numberedBytes(4096);
  // putBytes stands outside EXPECT_THROW, so the test fails if this call throws instead of flush.
  stream->putBytes(bytes.data(), bytes.size());
  EXPECT_THROW(stream->flush(), OdError);
}

TEST_F(FileStream, flush_writes_the_buffer_to_the_file) {
  OdStreamBufPtr stream = open("flushed.bin", kFileWrite, kCreateAlways);
  const std::string bytes = numberedBytes(1000);
  stream->putBytes(bytes.data(), bytes.size());
  // The 1000 bytes sit below the buffer's size, so reading the file while the stream is still open
  // shows whether flush wrote them.
  stream->flush();
  EXPECT_EQ(TempFolder::read(m_folder.file("flushed.bin")), bytes);
}

}  // namespace

#ifndef _WIN32
namespace {

// A write the system refuses names the file and the system's reason; a scratch file of the run,
// gone by the time the message is read, is named as one, with its folder. The file size cap
// stands in for a full disk, /dev/full is one.
constexpr rlim_t kCap = 64 * 1024;

struct WriteFailure {
  const char* name;
  const char* file;        // in the test's folder, or a device
  bool scratch;            // listed as a scratch file of the run
  std::size_t chunk;       // bytes a putBytes call takes: below the buffer's size they wait for a flush
  const char* reason;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class FileStreamWriteFailure : public FileStream, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(FileStreamWriteFailure, names_the_file_and_the_systems_reason) {
  const WriteFailure& c = GetParam();
  const OdTempFileScope run;
  // A file starting with '/' is a device path used as it stands; other names go into the test's
  // folder.
  const bool device = c.file[0] == '/';
  const OdString path(device ? std::string(c.file) : m_folder.file(c.file), CP_UTF_8);
  if (c.scratch) odTempFileNamed(path);
  const std::string bytes = numberedBytes(c.chunk);
  OdString description;
  OdString reason;
  OdString fileName;
  {
    OdStreamBufPtr stream =
        m_services.createFile(path, kFileWrite, kShareReadWrite, device ? kOpenExisting : kCreateAlways);
    const FileSizeLimit cap(kCap);
    try {
      // Writing goes on until more than 2*kCap bytes have been offered, e.g. 132 calls of 1000
      // bytes, 132000 against the 65536-byte cap, then flush pushes out what is still buffered;
      // the first write error leaves through the catch.
      for (std::size_t written = 0; written <= 2 * kCap; written += c.chunk) stream->putBytes(bytes.data(), c.chunk);
      stream->flush();
    } catch (const OdError_FileException& error) {
      EXPECT_EQ(error.code(), eFileWriteError);
      description = error.description();
      reason = error.reason();
      fileName = error.fileName();
    }
  }
  // If nothing was thrown these strings stay empty and the checks fail.
  EXPECT_EQ(fileName, path);
  EXPECT_EQ(reason, OdString(c.reason, CP_UTF_8));
  // Expected form: the quoted path and the reason in parentheses, plus, for a scratch file, the
  // folder with its trailing '/'.
  const OdString named = OdString(L"File write error: \"") + path + L"\" (" + reason + L")";
  const OdString folder(m_folder.path() + "/", CP_UTF_8);
  EXPECT_EQ(description, c.scratch ? named + L": a temporary file in the temporary folder \"" + folder + L"\"" : named);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FileStreamWriteFailure,
    ::testing::Values(WriteFailure{"buffered_writes_past_the_size_limit", "small.bin", false, 1000, "File too large"},
                      WriteFailure{"a_large_write_past_the_size_limit", "large.bin", false,
                                   OdFileStream::kBufferSize, "File too large"},
                      WriteFailure{"a_scratch_file_past_the_size_limit", "scratch.bin", true, 1000, "File too large"},
                      WriteFailure{"a_full_device", "/dev/full", false, 1000, "No space left on device"}),
    [](const ::testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

}  // namespace
#endif
