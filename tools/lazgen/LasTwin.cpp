/*
 * Copies a LAS or LAZ file point by point, reading it with LASreaderLAS and writing it with a
 * LasSampleWriter set to the source header's version, point format, scale and offset. Because of
 * this, the raw X, Y and Z values carry over unchanged.
 */
#include "LasTwin.h"

#include <stdexcept>

#include "LASreaderLAS.h"
#include "LasSampleWriter.h"

namespace lazgen {

uint64_t writeLasTwin(const std::string& input, const std::string& output) {
  las::LASreaderLAS reader;
  // Reader messages are discarded; a failure is detected through lastError instead.
  reader.setMessageSink([](const std::string&) {});
  if (!reader.open(input.c_str())) throw std::runtime_error(reader.lastError());
  const las::LasHeader& h = reader.header();
  vxsample::LasSampleOptions options;
  options.versionMinor = h.versionMinor;
  options.pointFormat = h.pointFormat;
  options.scale[0] = h.xScaleFactor;
  options.scale[1] = h.yScaleFactor;
  options.scale[2] = h.zScaleFactor;
  options.offset[0] = h.xOffset;
  options.offset[1] = h.yOffset;
  options.offset[2] = h.zOffset;
  vxsample::LasSampleWriter writer(output, options);
  while (reader.readPoint()) {
    const las::LasPoint& p = reader.point();
    vxsample::SamplePoint s;
    s.X = p.X;
    s.Y = p.Y;
    s.Z = p.Z;
    s.intensity = p.intensity;
    for (int c = 0; c < 3; ++c) s.rgb[c] = p.rgb[c];
    writer.add(s);
  }
  // A read error also ends the loop through readPoint returning false, so a non-empty lastError is
  // what tells a failure apart from the end of the points.
  if (!reader.lastError().empty()) throw std::runtime_error(reader.lastError());
  writer.finish();
  return writer.pointCount();
}

}  // namespace lazgen
