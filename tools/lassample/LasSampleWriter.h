#pragma once
// Writes synthetic LAS files (version 1.0 to 1.4, point formats 0 to 10) for
// tests, benchmarks and the bundled sample cloud.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxsample {

// One point as stored in the record: raw integer coordinates, 16-bit values.
struct SamplePoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Z = 0;
  uint16_t intensity = 0;
  uint16_t rgb[3] = {0, 0, 0};
};

struct SampleVlr {
  std::string userId;
  uint16_t recordId = 0;
  std::string description;
  std::vector<uint8_t> payload;
};

struct LasSampleOptions {
  uint8_t versionMinor = 2;  // LAS 1.minor
  uint8_t pointFormat = 3;
  double scale[3] = {0.01, 0.01, 0.01};
  double offset[3] = {0.0, 0.0, 0.0};
  uint16_t extraBytes = 0;           // bytes after the format's fields, filled with a pattern
  bool describeExtraBytes = false;   // add an Extra Bytes VLR for them
  std::vector<SampleVlr> vlrs;
  std::vector<SampleVlr> evlrs;      // written after the points (LAS 1.4)
  std::vector<uint8_t> userBytes;    // between the VLRs and the point data
};

// Index-th point of a generated cloud.
using PointGenerator = std::function<SamplePoint(uint64_t index)>;

// Streams points into a LAS file through a large buffer; finish() writes the
// header with the final count and bounds. Throws std::runtime_error naming the
// file when it cannot be written.
class LasSampleWriter {
 public:
  LasSampleWriter(const std::string& path, LasSampleOptions options);
  ~LasSampleWriter();
  LasSampleWriter(const LasSampleWriter&) = delete;
  LasSampleWriter& operator=(const LasSampleWriter&) = delete;

  void add(const SamplePoint& point);
  void finish();

  uint64_t pointCount() const { return count_; }
  uint16_t recordLength() const { return recordLength_; }
  uint32_t pointDataOffset() const { return pointDataOffset_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  void encodeRecord(const SamplePoint& point, uint8_t* record) const;
  void growBounds(const SamplePoint& point);
  void flush();
  void writeBytes(const void* data, size_t size);
  void writeHeaderAndVlrs();
  void writeEvlrs();
  std::vector<SampleVlr> allVlrs() const;
  void fail(const std::string& what) const;

  std::string path_;
  LasSampleOptions options_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  uint16_t recordLength_ = 0;
  uint32_t pointDataOffset_ = 0;
  uint64_t count_ = 0;
  uint64_t evlrStart_ = 0;
  int32_t min_[3] = {0, 0, 0};
  int32_t max_[3] = {0, 0, 0};
  bool finished_ = false;
};

void writeLasSample(const std::string& path, const LasSampleOptions& options,
                    const std::vector<SamplePoint>& points);
void writeLasSample(const std::string& path, const LasSampleOptions& options, uint64_t count,
                    const PointGenerator& generate);

// The Extra Bytes VLR payload declaring count untyped bytes.
std::vector<uint8_t> extraBytesDescriptor(uint16_t count);

// The pattern byte the writer stores at extra byte j of point index.
inline uint8_t extraBytePattern(uint64_t index, uint16_t j) {
  return static_cast<uint8_t>(index * 7 + j * 13 + 1);
}

}  // namespace vxsample
