/*
 * Opens the file in the constructor and runs readHead, readVoxelTable, readProperties and
 * locateVoxelData in that order, each needing what the one before filled in. The voxel table and
 * properties are found through the section table read with the head, and voxel offsets need the
 * voxel records. Every block is pulled into memory through readBytes, which checks the range
 * against the file size, and parsed by Cursor as little-endian values. Later, readVoxel reads one
 * voxel at its precomputed offset and decodes its packed points into world coordinates with the
 * matrix built in readHead. Layout problems end in ReadError through fail.
 */
#include "RcsReader.h"

#include <cmath>
#include <cstring>

#include "RcsFormat.h"

namespace rcsread {
namespace {

using namespace RcsFormat;

// Little-endian values out of a block read from the file.
class Cursor {
 public:
  Cursor(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}

  // Builds the value from the last byte down to the first, so the first byte ends lowest. For
  // example, size 2 with bytes 01 02 gives 0x02, then 0x0201. Reading past the block throws
  // std::out_of_range, which readProperties turns into a ReadError.
  std::uint64_t unsignedValue(int size) {
    if (m_pos + static_cast<std::size_t>(size) > m_size) throw std::out_of_range("block ends early");
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | m_bytes[m_pos + static_cast<std::size_t>(i)];
    m_pos += static_cast<std::size_t>(size);
    return value;
  }
  std::uint8_t uint8() { return static_cast<std::uint8_t>(unsignedValue(1)); }
  // Going through uint32 keeps exactly the 32 stored bits before they are taken as signed, so
  // bytes FF FF FF FF give -1.
  std::int32_t int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(unsignedValue(4))); }
  std::uint32_t uint32() { return static_cast<std::uint32_t>(unsignedValue(4)); }
  std::int64_t int64() { return static_cast<std::int64_t>(unsignedValue(8)); }
  std::uint64_t uint64() { return unsignedValue(8); }
  double float64() {
    const std::uint64_t bits = unsignedValue(8);
    double value = 0.0;
    // memcpy carries the 64 stored bits into the double unchanged, giving the stored IEEE value
    // without breaking aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Three consecutive doubles of 8 bytes each, in x, y, z order, 24 bytes in all.
  Vec3 vec3() {
    Vec3 v;
    v.x = float64();
    v.y = float64();
    v.z = float64();
    return v;
  }
  // Takes the bytes as they are, with no stop at a zero byte, so any padding stays in the string
  // and counts in comparisons.
  std::string text(std::size_t size) {
    if (m_pos + size > m_size) throw std::out_of_range("block ends early");
    std::string value(reinterpret_cast<const char*>(m_bytes + m_pos), size);
    m_pos += size;
    return value;
  }
  // Neither seek nor skip checks the position; the bound is checked only when the next value is
  // read.
  void seek(std::size_t position) { m_pos = position; }
  void skip(std::size_t count) { m_pos += count; }
  std::size_t position() const { return m_pos; }

 private:
  const std::uint8_t* m_bytes;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

const double kPi = 3.141592653589793;

// Row-major 3x3 product.
void multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  }
}

// Right-handed rotation by degrees about one axis; none below 2^-52 radians.
void axisRotation(int axis, double degrees, double out[3][3]) {
  const double radians = degrees * kPi / 180.0;
  // Below the threshold, c and s are set to exactly 1 and 0, so a zero angle gives an exact
  // identity instead of a tiny sine.
  const bool none = std::fabs(radians) < std::ldexp(1.0, -52);
  const double c = none ? 1.0 : std::cos(radians);
  const double s = none ? 0.0 : std::sin(radians);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) out[r][k] = r == k ? 1.0 : 0.0;
  }
  const int i = (axis + 1) % 3;
  const int j = (axis + 2) % 3;
  out[i][i] = c;
  out[i][j] = -s;
  out[j][i] = s;
  out[j][j] = c;
}

}  // namespace

// Each stored count is added as unsigned 32-bit, so a stored -1 adds 4294967295 instead of
// subtracting. Thirty-two such values always fit in 64 bits.
std::uint64_t VoxelRecord::innerNodeTotal() const {
  std::uint64_t total = 0;
  for (const std::int32_t count : innerNodeCounts) total += static_cast<std::uint32_t>(count);
  return total;
}

std::uint64_t VoxelRecord::leafTotal() const {
  std::uint64_t total = 0;
  for (const std::int32_t count : leafCounts) total += static_cast<std::uint32_t>(count);
  return total;
}

std::uint64_t VoxelRecord::dataSize() const { return voxelDataSize(innerNodeTotal(), pointCount); }

// m_in is opened in the initializer list. The seek to the end measures the file size, which every
// later readBytes check relies on.
RcsReader::RcsReader(const std::string& path) : m_path(path), m_in(path, std::ios::binary) {
  if (!m_in) fail("cannot be opened");
  m_in.seekg(0, std::ios::end);
  m_fileSize = static_cast<std::uint64_t>(m_in.tellg());
  readHead();
  readVoxelTable();
  readProperties();
  locateVoxelData();
}

void RcsReader::fail(const std::string& what) const { throw ReadError(m_path + ": " + what); }

// The test is written as count > size - offset so that offset + count cannot overflow. clear()
// resets eof or fail flags left by an earlier read, since seekg does nothing on a stream in a
// failed state.
void RcsReader::readBytes(std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset > m_fileSize || count > m_fileSize - offset) fail("ends before offset " + std::to_string(offset + count));
  m_in.clear();
  m_in.seekg(static_cast<std::streamoff>(offset));
  m_in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  if (!m_in) fail("read failed at offset " + std::to_string(offset));
}

void RcsReader::readHead() {
  // The whole head is read at once, and each field is then taken from its fixed position by
  // seeking within it.
  if (m_fileSize < kHeadSize) fail("shorter than the " + std::to_string(kHeadSize) + "-byte RCS head");
  std::vector<std::uint8_t> head(kHeadSize);
  readBytes(0, head.data(), head.size());
  Cursor in(head.data(), head.size());
  m_header.magic = in.text(kMagicSize);
  if (m_header.magic != std::string(kMagic, kMagicSize)) fail("not an RCS scan (no \"ADOCT\" magic)");

  in.seek(kHeaderValueAOffset);
  m_header.valueA = in.int32();
  m_header.valueB = in.int32();
  m_header.translation = in.vec3();
  m_header.rotation = in.vec3();
  m_header.scale = in.vec3();
  m_header.secondTranslation = in.vec3();
  m_header.rootCubeMin = in.vec3();
  m_header.rootCubeMax = in.vec3();
  m_header.pointExtentsMin = in.vec3();
  m_header.pointExtentsMax = in.vec3();
  m_header.valueC = in.int32();
  m_header.estimation = in.int32();
  m_header.totalPointCount = in.uint64();
  // The three head bytes follow totalPointCount directly, and the scan id follows them.
  for (std::uint8_t& byte : m_header.headerBytes) byte = in.uint8();
  m_header.scanId = in.text(kScanIdSize);

  in.seek(kSectionTableOffset);
  const std::int32_t count = in.int32();
  // A negative count or one above kMaxSectionEntries stops the read before any entry is parsed.
  if (count < 0 || static_cast<std::size_t>(count) > kMaxSectionEntries) {
    fail("section table holds " + std::to_string(count) + " entries");
  }
  for (std::int32_t i = 0; i < count; ++i) {
    Section section;
    section.type = in.int64();
    section.offset = in.int64();
    section.size = in.int64();
    // Negative values are rejected before the casts, and the size is compared against the room
    // left after the offset, avoiding overflow. After this check, later code casts offset and size
    // to unsigned without checking again.
    if (section.offset < 0 || section.size < 0 || static_cast<std::uint64_t>(section.offset) > m_fileSize ||
        static_cast<std::uint64_t>(section.size) > m_fileSize - static_cast<std::uint64_t>(section.offset)) {
      fail("section of type " + std::to_string(section.type) + " lies outside the file");
    }
    m_sections.push_back(section);
  }

  // Builds M = Rz·Ry·Rx·S with the translation as the fourth column, so a point is scaled, then
  // turned about x, y and z, then moved. For example, scale 2, 90 degrees about z and translation
  // (10, 0, 0) take (1, 0, 0) to (2, 0, 0), then (0, 2, 0), then (10, 2, 0). secondTranslation
  // takes no part in this.
  double scale[3][3] = {{m_header.scale.x, 0, 0}, {0, m_header.scale.y, 0}, {0, 0, m_header.scale.z}};
  double rx[3][3], ry[3][3], rz[3][3], t1[3][3], t2[3][3], m[3][3];
  axisRotation(0, m_header.rotation.x, rx);
  axisRotation(1, m_header.rotation.y, ry);
  axisRotation(2, m_header.rotation.z, rz);
  // Each product goes into a fresh array because multiply cannot write into one of its inputs.
  multiply(rx, scale, t1);
  multiply(ry, t1, t2);
  multiply(rz, t2, m);
  const double move[3] = {m_header.translation.x, m_header.translation.y, m_header.translation.z};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m_toWorld[r][c] = m[r][c];
    m_toWorld[r][3] = move[r];
  }
}

void RcsReader::readVoxelTable() {
  const Section* const table = findSection(kSectionVoxelTable);
  if (!table) fail("has no voxel table section");
  // The section starts with an 8-byte record count, followed by fixed-size records.
  if (static_cast<std::uint64_t>(table->size) < kVoxelCountSize) fail("voxel table section is too small");
  std::uint8_t countBytes[kVoxelCountSize];
  readBytes(static_cast<std::uint64_t>(table->offset), countBytes, sizeof countBytes);
  const std::uint64_t count = Cursor(countBytes, sizeof countBytes).uint64();
  // The count is compared with how many whole records fit in the rest of the section, using
  // division so that count * kVoxelRecordSize cannot overflow. Room for 2.5 records allows at most
  // 2.
  if (count > (static_cast<std::uint64_t>(table->size) - kVoxelCountSize) / kVoxelRecordSize) {
    fail("voxel table section cannot hold its " + std::to_string(count) + " records");
  }
  std::vector<std::uint8_t> records(static_cast<std::size_t>(count) * kVoxelRecordSize);
  readBytes(static_cast<std::uint64_t>(table->offset) + kVoxelCountSize, records.data(), records.size());
  m_voxels.resize(static_cast<std::size_t>(count));
  for (std::size_t v = 0; v < m_voxels.size(); ++v) {
    // Each record gets its own Cursor bounded to one record, so a record layout that runs long
    // throws instead of reading into the next record.
    Cursor in(records.data() + v * kVoxelRecordSize, kVoxelRecordSize);
    VoxelRecord& r = m_voxels[v];
    r.boxMin = in.vec3();
    r.boxMax = in.vec3();
    r.pointBoxMin = in.vec3();
    r.pointBoxMax = in.vec3();
    r.levels = in.int32();
    r.pointCount = in.uint32();
    r.firstZero = in.int32();
    // All 32 inner node counts come before all 32 leaf counts.
    for (std::int32_t& c : r.innerNodeCounts) c = in.int32();
    for (std::int32_t& c : r.leafCounts) c = in.int32();
    r.secondZero = in.int32();
  }
}

// The properties section is optional: without it the list stays empty and every typed property
// read fails. The layout is an int32 count, then for each property an id, an int32 size and that
// many value bytes. A negative count reads nothing. Duplicate ids are all kept.
void RcsReader::readProperties() {
  const Section* const section = findSection(kSectionProperties);
  if (!section) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(section->size));
  readBytes(static_cast<std::uint64_t>(section->offset), bytes.data(), bytes.size());
  Cursor in(bytes.data(), bytes.size());
  try {
    const std::int32_t count = in.int32();
    for (std::int32_t i = 0; i < count; ++i) {
      Property property;
      property.id = in.int32();
      const std::int32_t size = in.int32();
      // The value size is checked before assign, so the iterator arithmetic stays inside the
      // vector.
      if (size < 0 || in.position() + static_cast<std::size_t>(size) > bytes.size()) {
        throw std::out_of_range("property value");
      }
      property.value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(in.position()),
                            bytes.begin() + static_cast<std::ptrdiff_t>(in.position()) + size);
      in.skip(static_cast<std::size_t>(size));
      m_properties.push_back(property);
    }
  } catch (const std::out_of_range&) {
    fail("properties run past the end of their section");
  }
}

// Voxel data lies back to back in table order from the start of the section, so each offset is the
// sum of the sizes before it. For example, section offset 1000 with sizes 40 and 64 gives offsets
// 1000 and 1040, and the next would start at 1104. The test size > end - offset cannot overflow,
// and end - offset never underflows because offset only grows by sizes that passed the test.
void RcsReader::locateVoxelData() {
  const Section* const data = findSection(kSectionPointData);
  if (!data) fail("has no point data section");
  std::uint64_t offset = static_cast<std::uint64_t>(data->offset);
  const std::uint64_t end = offset + static_cast<std::uint64_t>(data->size);
  m_voxelOffsets.reserve(m_voxels.size());
  for (std::size_t v = 0; v < m_voxels.size(); ++v) {
    const std::uint64_t size = m_voxels[v].dataSize();
    if (size > end - offset) fail("data of voxel " + std::to_string(v) + " runs past the point data section");
    m_voxelOffsets.push_back(offset);
    offset += size;
  }
}

// A linear search that returns the first match, so a later section of the same type is never
// found.
const Section* RcsReader::findSection(std::int64_t type) const {
  for (const Section& section : m_sections) {
    if (section.type == type) return &section;
  }
  return nullptr;
}

const Property* RcsReader::findProperty(std::int32_t id) const {
  for (const Property& property : m_properties) {
    if (property.id == id) return &property;
  }
  return nullptr;
}

std::uint8_t RcsReader::byteProperty(std::int32_t id) const {
  const Property* const p = findProperty(id);
  // fail never returns, so p is known to be non-null with the right size once this line passes.
  if (!p || p->value.size() != 1) fail("has no 1-byte property " + std::to_string(id));
  return p->value[0];
}

float RcsReader::floatProperty(std::int32_t id) const {
  const Property* const p = findProperty(id);
  if (!p || p->value.size() != 4) fail("has no 4-byte property " + std::to_string(id));
  // The four little-endian bytes are read as an integer and then given to the float bit for bit.
  const std::uint32_t bits = Cursor(p->value.data(), 4).uint32();
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::int32_t RcsReader::int32Property(std::int32_t id) const {
  const Property* const p = findProperty(id);
  if (!p || p->value.size() != 4) fail("has no 4-byte property " + std::to_string(id));
  return Cursor(p->value.data(), 4).int32();
}

double RcsReader::doubleProperty(std::int32_t id) const {
  const Property* const p = findProperty(id);
  if (!p || p->value.size() != 8) fail("has no 8-byte property " + std::to_string(id));
  return Cursor(p->value.data(), 8).float64();
}

Vec3 RcsReader::localToWorld(const Vec3& p) const {
  const double (*m)[4] = m_toWorld;
  Vec3 w;
  w.x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
  w.y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
  w.z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
  return w;
}

// The first 8-byte word packs the three millimetre offsets, at shift 0, kPackedYShift and
// kPackedZShift, each masked to kPackedCoordinateBits. The colour bytes follow in the order
// intensity, blue, green, red, and a little-endian 16-bit normal word is masked down to its index.
Point RcsReader::decodePoint(const std::uint8_t* record, std::size_t voxel) const {
  Cursor in(record, kPackedPointSize);
  const std::uint64_t position = in.uint64();
  const std::uint64_t second = in.uint64();
  Point p;
  p.voxel = voxel;
  p.offsetMm[0] = static_cast<std::uint32_t>(position & kPackedCoordinateMask);
  p.offsetMm[1] = static_cast<std::uint32_t>((position >> kPackedYShift) & kPackedCoordinateMask);
  p.offsetMm[2] = static_cast<std::uint32_t>((position >> kPackedZShift) & kPackedCoordinateMask);
  const Vec3& corner = m_voxels[voxel].boxMin;
  // Each offset passes through float before double, so offsets above 2^24 round to float
  // precision; for example, 16777217 becomes 16777216 before it is scaled.
  p.local.x = corner.x + kPackedUnit * static_cast<double>(static_cast<float>(p.offsetMm[0]));
  p.local.y = corner.y + kPackedUnit * static_cast<double>(static_cast<float>(p.offsetMm[1]));
  p.local.z = corner.z + kPackedUnit * static_cast<double>(static_cast<float>(p.offsetMm[2]));
  p.world = localToWorld(p.local);

  const std::uint8_t* const color = record + kPackedColorOffset;
  p.intensity = color[0];
  p.blue = color[1];
  p.green = color[2];
  p.red = color[3];
  p.color = (std::uint32_t(p.intensity) << 24) | (std::uint32_t(p.blue) << 16) | (std::uint32_t(p.green) << 8) | p.red;

  const std::uint16_t normalWord =
      static_cast<std::uint16_t>(record[kPackedNormalOffset] | (record[kPackedNormalOffset + 1] << 8));
  p.normalIndex = normalWord & kPackedNormalMask;
  p.normal = decodeNormalIndex(p.normalIndex);
  const std::uint64_t positionSpare = position >> (kPackedZShift + kPackedCoordinateBits);
  p.spareBits = positionSpare | (second >> 46);
  return p;
}

// The voxel block holds structureWords words of kStructureWordSize bytes, followed by pointCount
// records of kPackedPointSize bytes. The whole block is read again from disk on every call.
VoxelData RcsReader::readVoxel(std::size_t index) {
  if (index >= m_voxels.size()) fail("has no voxel " + std::to_string(index));
  const VoxelRecord& record = m_voxels[index];
  VoxelData data;
  data.offset = m_voxelOffsets[index];
  data.size = record.dataSize();
  data.structureWords = record.innerNodeTotal() + record.pointCount;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(data.size));
  readBytes(data.offset, bytes.data(), bytes.size());

  const std::size_t wordBytes = static_cast<std::size_t>(data.structureWords) * kStructureWordSize;
  for (std::size_t at = 0; at < wordBytes; at += kStructureWordSize) {
    // A word counts as non-zero when any of its first four bytes is non-zero.
    if (bytes[at] | bytes[at + 1] | bytes[at + 2] | bytes[at + 3]) ++data.nonZeroStructureWords;
  }
  data.points.reserve(record.pointCount);
  for (std::uint32_t i = 0; i < record.pointCount; ++i) {
    data.points.push_back(decodePoint(bytes.data() + wordBytes + std::size_t(i) * kPackedPointSize, index));
  }
  return data;
}

// Only one voxel's points are in memory at a time. This method is not const because every
// readVoxel call moves the shared stream.
void RcsReader::forEachPoint(const std::function<void(const Point&)>& visit) {
  for (std::size_t v = 0; v < m_voxels.size(); ++v) {
    for (const Point& p : readVoxel(v).points) visit(p);
  }
}

std::vector<Point> RcsReader::readAllPoints() {
  std::vector<Point> points;
  forEachPoint([&points](const Point& p) { points.push_back(p); });
  return points;
}

}  // namespace rcsread
