#pragma once
// Small LAS files written for one test, removed when the test ends.

#include <unistd.h>

#include <string>
#include <vector>

#include "LasSampleWriter.h"
#include "TempFolder.h"

namespace veltrax::test {

class TempLasFile {
 public:
  explicit TempLasFile(const std::string& name) : path_(dir_.file(name)) {}
  TempLasFile(const TempLasFile&) = delete;
  TempLasFile& operator=(const TempLasFile&) = delete;

  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

  void write(const vxsample::LasSampleOptions& options, const std::vector<vxsample::SamplePoint>& points) {
    vxsample::writeLasSample(path_, options, points);
  }

  // count points along a line, intensity and colour rising with the index, from east metres on.
  void writeLine(uint64_t count, uint8_t pointFormat = 3, double east = 0.0) {
    vxsample::LasSampleOptions options;
    options.pointFormat = pointFormat;
    options.offset[0] = east;
    if (pointFormat >= 6) options.versionMinor = 4;
    vxsample::writeLasSample(path_, options, count, [](uint64_t i) {
      vxsample::SamplePoint p;
      p.X = static_cast<int32_t>(i * 10);
      p.Y = static_cast<int32_t>(i * 20);
      p.Z = static_cast<int32_t>(i);
      p.intensity = static_cast<uint16_t>(i);
      p.rgb[0] = static_cast<uint16_t>(i << 8);
      p.rgb[1] = static_cast<uint16_t>(i << 4);
      p.rgb[2] = static_cast<uint16_t>(i);
      return p;
    });
  }

  // Cuts the file to its first `bytes` bytes.
  void truncateTo(long bytes) const { (void)::truncate(path_.c_str(), bytes); }

 private:
  vxtest::TempFolder dir_{"vxconv"};
  std::string path_;
};

}  // namespace veltrax::test
