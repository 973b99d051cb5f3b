/*
 * Builds RCS files byte by byte in little-endian order. ByteBlock appends typed values, and
 * packedRecord makes one 16-byte point. HandmadeVoxel describes a voxel's tree counts and points,
 * while HandmadeRcs lays out the head, section table, voxel table, point data and properties.
 * Every field has a default, so a test changes only what it checks, including counts and offsets
 * that need not agree with the data.
 */
#pragma once
// RCS files put together byte by byte, so reader tests do not depend on the writer.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "RcsFormat.h"

// Each writer appends to bytes and returns the block, so calls chain; integers are written lowest
// byte first, and floating values by their bit pattern.
class ByteBlock {
 public:
  ByteBlock& u8(std::uint8_t v) { return raw(&v, 1); }
  ByteBlock& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
  ByteBlock& u32(std::uint32_t v) { return le(v, 4); }
  ByteBlock& i64(std::int64_t v) { return le(static_cast<std::uint64_t>(v), 8); }
  ByteBlock& u64(std::uint64_t v) { return le(v, 8); }
  ByteBlock& f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return le(bits, 4);
  }
  ByteBlock& f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return le(bits, 8);
  }
  ByteBlock& vec(double x, double y, double z) { return f64(x).f64(y).f64(z); }
  ByteBlock& text(const std::string& s) { return raw(s.data(), s.size()); }
  ByteBlock& zeros(std::size_t n) {
    bytes.append(n, '\0');
    return *this;
  }
  ByteBlock& raw(const void* p, std::size_t n) {
    bytes.append(static_cast<const char*>(p), n);
    return *this;
  }

  std::string bytes;

 private:
  // Takes the low size bytes of v, lowest first: 0x0102 with size 4 gives 02 01 00 00.
  ByteBlock& le(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
};

// inner and leaves are written as 32 counts each, padded with zeros and cut off beyond 32.
struct HandmadeVoxel {
  double min[3] = {0, 0, 0};
  double max[3] = {1, 1, 1};
  std::int32_t levels = 1;
  std::vector<std::int32_t> inner;
  std::vector<std::int32_t> leaves;
  std::vector<std::string> points;  // 16-byte records
  std::uint32_t nonZeroWordValue = 0;  // written into the first structure word when set
};

// One packed record: millimetre offsets, colour word, normal index and any spare bits.
inline std::string packedRecord(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t color,
                                std::uint16_t normal, std::uint64_t spareHigh = 0) {
  ByteBlock b;
  // x takes bits 0 to 17, y starts at bit 18, z at bit 36 and spareHigh at bit 54.
  b.u64(std::uint64_t(x) | (std::uint64_t(y) << 18) | (std::uint64_t(z) << 36) | (spareHigh << 54));
  // The colour goes out top byte first, so 0x11223344 is stored as 11 22 33 44; the normal follows
  // as a 4-byte word, for 16 bytes in all.
  b.u8(static_cast<std::uint8_t>(color >> 24)).u8(static_cast<std::uint8_t>(color >> 16));
  b.u8(static_cast<std::uint8_t>(color >> 8)).u8(static_cast<std::uint8_t>(color));
  b.u32(normal);
  return b.bytes;
}

struct HandmadeRcs {
  std::string magic = "ADOCT";
  double translation[3] = {100, 200, 300};
  double rotation[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};
  std::int32_t estimation = 2;
  // Written to the head as given and never derived from the voxels, so the head can disagree with
  // its points.
  std::uint64_t totalPoints = 0;
  std::string scanId = "{00112233-4455-6677-8899-aabbccddeeff}";
  std::vector<HandmadeVoxel> voxels;
  // Extra properties after the ten usual ones (id, value bytes).
  std::vector<std::pair<std::int32_t, std::string>> extraProperties;
  // Section order in the table, as indices into {voxel table, point data, properties}.
  std::vector<int> tableOrder = {0, 1, 2};
  // These two shift the recorded point data size and the properties offset by that many bytes from
  // the true values.
  std::int64_t pointDataSizeAdjust = 0;
  std::int64_t propertiesOffsetAdjust = 0;

  std::string bytes() const {
    ByteBlock table;
    table.u64(voxels.size());
    ByteBlock data;
    for (const HandmadeVoxel& v : voxels) {
      table.vec(v.min[0], v.min[1], v.min[2]).vec(v.max[0], v.max[1], v.max[2]);
      table.vec(v.min[0], v.min[1], v.min[2]).vec(v.max[0], v.max[1], v.max[2]);
      // Each voxel entry holds its box twice, then levels, point count and a zero, then 32 inner
      // counts, 32 leaf counts and a closing zero.
      table.i32(v.levels).u32(static_cast<std::uint32_t>(v.points.size())).i32(0);
      std::int64_t innerTotal = 0;
      for (std::size_t d = 0; d < 32; ++d) {
        const std::int32_t c = d < v.inner.size() ? v.inner[d] : 0;
        innerTotal += c;
        table.i32(c);
      }
      for (std::size_t d = 0; d < 32; ++d) table.i32(d < v.leaves.size() ? v.leaves[d] : 0);
      table.i32(0);
      ByteBlock words;
      // One zeroed 4-byte structure word per inner count and per point comes ahead of the voxel's
      // points: inner {1} with two points gives 12 bytes.
      words.zeros(4 * static_cast<std::size_t>(innerTotal + static_cast<std::int64_t>(v.points.size())));
      if (v.nonZeroWordValue != 0) {
        ByteBlock first;
        first.u32(v.nonZeroWordValue);
        words.bytes.replace(0, 4, first.bytes);
      }
      data.text(words.bytes);
      for (const std::string& p : v.points) data.text(p);
    }
    ByteBlock props;
    // Property 100 comes first, then the extras, then nine more, so the count is 10 plus the
    // number of extras.
    props.i32(static_cast<std::int32_t>(10 + extraProperties.size()));
    props.i32(100).i32(1).u8(1);
    for (const auto& extra : extraProperties) {
      props.i32(extra.first).i32(static_cast<std::int32_t>(extra.second.size())).text(extra.second);
    }
    props.i32(101).i32(4).f32(900.0f).i32(102).i32(4).f32(-5.0f);
    props.i32(201).i32(4).i32(0).i32(202).i32(4).i32(0);
    props.i32(203).i32(8).f64(3.141592653589793).i32(204).i32(8).f64(-3.141592653589793);
    props.i32(205).i32(8).f64(1.5707963267948966).i32(206).i32(8).f64(-1.5707963267948966);
    // This byte is 1 only when estimation is 1.
    props.i32(301).i32(1).u8(estimation == 1 ? 1 : 0);

    const std::int64_t head = static_cast<std::int64_t>(RcsFormat::kHeadSize);
    // Each row is section id, offset and size. The sections always follow the head in the order
    // table, point data, properties, and tableOrder only picks which rows the table lists and in
    // what order, so a row may be repeated or left out.
    const std::int64_t entries[3][3] = {
        {2, head, static_cast<std::int64_t>(table.bytes.size())},
        {1, head + static_cast<std::int64_t>(table.bytes.size()),
         static_cast<std::int64_t>(data.bytes.size()) + pointDataSizeAdjust},
        {11, head + static_cast<std::int64_t>(table.bytes.size() + data.bytes.size()) + propertiesOffsetAdjust,
         static_cast<std::int64_t>(props.bytes.size())}};

    ByteBlock file;
    file.text(magic).zeros(3).i32(3).i32(2);
    file.vec(translation[0], translation[1], translation[2]).vec(rotation[0], rotation[1], rotation[2]);
    // The translation is written a second time, after the scale.
    file.vec(scale[0], scale[1], scale[2]).vec(translation[0], translation[1], translation[2]);
    file.vec(-8, -8, -8).vec(8, 8, 8).vec(-1, -2, -3).vec(1, 2, 3);
    file.i32(131).i32(estimation).u64(totalPoints).u8(1).u8(1).u8(1).text(scanId);
    // Pads the head out to the section table; the fields written so far must fit within
    // kSectionTableOffset.
    file.zeros(RcsFormat::kSectionTableOffset - file.bytes.size());
    file.i32(static_cast<std::int32_t>(tableOrder.size()));
    for (const int e : tableOrder) file.i64(entries[e][0]).i64(entries[e][1]).i64(entries[e][2]);
    file.zeros(RcsFormat::kHeadSize - file.bytes.size());
    return file.bytes + table.bytes + data.bytes + props.bytes;
  }

  void writeTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes();
  }
};
