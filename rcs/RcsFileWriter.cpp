/*
 * Writes a scan database out as an RCS stream. writeRcsStream reserves a zeroed head of kHeadSize
 * bytes, then appends the voxel table, point data and properties in turn, and records each as an
 * entry in the database's section list. It then seeks to fixed offsets to write the header and the
 * section table, and flushes. Each record is encoded little-endian into a zero-filled
 * LittleEndianBlock and written in one call. The header's total point count comes from the voxel
 * table pass, so that pass must run first.
 */
#include "RcsFileWriter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "OdError.h"
#include "RxKit.h"
#include "ScanDatabase.h"
#include "SystemServices.h"

namespace {

// Little-endian encoder into a fixed block, so each record goes out in one write.
class LittleEndianBlock {
 public:
  // Zero-filled, so any byte a record skips goes out as zero; every put goes through at(), so
  // writing past the size throws std::out_of_range instead of overrunning.
  explicit LittleEndianBlock(std::size_t size) : m_bytes(size, 0) {}

  void putUInt8(OdUInt8 value) { m_bytes.at(m_pos++) = value; }
  void putUInt32(OdUInt32 value) { putUnsigned(value, 4); }
  // Converted to unsigned, -1 goes out as FF FF FF FF.
  void putInt32(OdInt32 value) { putUInt32(static_cast<OdUInt32>(value)); }
  void putUInt64(OdUInt64 value) { putUnsigned(value, 8); }
  void putInt64(OdInt64 value) { putUInt64(static_cast<OdUInt64>(value)); }
  // The float's bit pattern is copied unchanged and goes out as four bytes.
  void putFloat(float value) {
    OdUInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putUInt32(bits);
  }
  void putDouble(double value) {
    OdUInt64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putUInt64(bits);
  }
  void putVector(double x, double y, double z) {
    putDouble(x);
    putDouble(y);
    putDouble(z);
  }
  void putPoint(const OdGePoint3d& p) { putVector(p.x, p.y, p.z); }
  void putVector(const OdGeVector3d& v) { putVector(v.x, v.y, v.z); }

  // Back to the start, for the next record of the same size.
  void rewind() { m_pos = 0; }
  void writeTo(OdStreamBuf& stream) const { stream.putBytes(m_bytes.data(), m_bytes.size()); }

 private:
  // Lowest byte first: 0x01020304 with size 4 gives 04 03 02 01.
  void putUnsigned(OdUInt64 value, int size) {
    for (int i = 0; i < size; ++i) m_bytes.at(m_pos++) = static_cast<OdUInt8>(value >> (8 * i));
  }

  std::vector<OdUInt8> m_bytes;
  std::size_t m_pos = 0;
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case.
std::string bracedGuidText(const OdGUID& guid) {
  // text is zero-initialised and one byte longer than the id, so snprintf cuts a longer result,
  // and the string always takes exactly kScanIdSize bytes, with zeros where the text is shorter.
  char text[RcsFormat::kScanIdSize + 1] = {};
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return std::string(text, RcsFormat::kScanIdSize);
}

void putInnerNodeCounts(LittleEndianBlock& block, const OdRcsNodeOfMainOctree& voxel) {
  for (std::size_t depth = 0; depth < RcsFormat::kDepthSlots; ++depth) block.putInt32(voxel.innerNodeCount(depth));
}

void putLeafCounts(LittleEndianBlock& block, const OdRcsNodeOfMainOctree& voxel) {
  for (std::size_t depth = 0; depth < RcsFormat::kDepthSlots; ++depth) block.putInt32(voxel.leafCount(depth));
}

}  // namespace

OdRcsFileWriter::OdRcsFileWriter(OdStreamBuf* stream, OdPointCloudScanDatabaseImpl* database)
    : m_stream(stream), m_database(database) {}

OdRcsFileWriter::~OdRcsFileWriter() = default;

void OdRcsFileWriter::writeRcsStream() {
  writeZeroHead();
  // Cleared after the head is reserved and before any section is appended, so a repeated write
  // does not carry entries from an earlier one into the section table.
  m_database->m_sections.clear();
  writeVoxelTable();
  writePointData();
  writeProperties();
  writeHeader();
  writeSectionTable();
  flushOutput();
}

void OdRcsFileWriter::writeZeroHead() {
  m_stream->seek(0, kSeekFromStart);
  const std::vector<OdUInt8> zeros(RcsFormat::kHeadSize, 0);
  m_stream->putBytes(zeros.data(), zeros.size());
}

void OdRcsFileWriter::writeVoxelTable() {
  const OdRcsVoxelList* const voxels = m_database->m_voxelList;
  const OdUInt64 count = voxels ? voxels->size() : 0;
  // The size is worked out before writing: with 3 voxels it is 3 * kVoxelRecordSize +
  // kVoxelCountSize, the count block included.
  appendSection(RcsFormat::kSectionVoxelTable, m_stream->tell(),
                count * RcsFormat::kVoxelRecordSize + RcsFormat::kVoxelCountSize);

  LittleEndianBlock countBlock(RcsFormat::kVoxelCountSize);
  countBlock.putUInt64(count);
  countBlock.writeTo(*m_stream);

  OdUInt64 total = 0;
  if (voxels) {
    // One block is reused for every voxel and rewound before each record is put.
    LittleEndianBlock record(RcsFormat::kVoxelRecordSize);
    for (const OdRcsNodeOfMainOctree* const voxel : *voxels) {
      const OdUInt32 pointCount = static_cast<OdUInt32>(voxel->numPoints());
      record.rewind();
      record.putPoint(voxel->box().minPoint());
      record.putPoint(voxel->box().maxPoint());
      record.putPoint(voxel->pointBox().minPoint());
      record.putPoint(voxel->pointBox().maxPoint());
      record.putInt32(voxel->levels());
      record.putUInt32(pointCount);
      record.putInt32(0);
      putInnerNodeCounts(record, *voxel);
      putLeafCounts(record, *voxel);
      record.putInt32(0);
      record.writeTo(*m_stream);
      total += pointCount;
    }
  }
  // Kept for writeHeader, which writes it as the total point count; with no voxel list it is 0.
  m_database->m_totalPointCount = total;
}

void OdRcsFileWriter::writePointData() {
  const OdUInt64 start = m_stream->tell();
  OdUInt64 sum = 0;
  // Voxel data goes out in voxel list order, the same order as the voxel table: from memory when
  // held, else from the shared files, else from the voxel's own file.
  if (const OdRcsVoxelList* const voxels = m_database->m_voxelList) {
    OdRxSystemServices* const services = odrxSystemServices();
    // Reused for every shared voxel and resized to that voxel's byte count.
    std::vector<OdUInt8> shared;
    for (const OdRcsNodeOfMainOctree* const voxel : *voxels) {
      if (const std::vector<OdUInt8>* const held = voxel->heldData()) {
        m_stream->putBytes(held->data(), held->size());
        sum += held->size();
        continue;
      }
      if (voxel->dataShared()) {
        shared.resize(voxel->sharedDataPlace().bytes);
        voxel->readSharedData(shared.data());
        m_stream->putBytes(shared.data(), shared.size());
        sum += shared.size();
        continue;
      }
      const OdStreamBufPtr data = services->createFile(voxel->filePath(), kFileRead, kShareReadWrite, kOpenExisting);
      const OdUInt64 length = data->length();
      data->copyDataTo(m_stream.get(), data->tell(), length);
      sum += length;
    }
  }
  // The section spans exactly the bytes copied above, summed voxel by voxel.
  appendSection(RcsFormat::kSectionPointData, start, sum);
}

void OdRcsFileWriter::writeProperties() {
  const OdUInt64 start = m_stream->tell();
  const OdPointCloudScanDatabaseImpl& db = *m_database;
  // A property whose id no case handles gets its id and size but no value bytes, so the next
  // property follows straight on; whatever the block has left over goes out as zeros.
  LittleEndianBlock block(RcsFormat::kPropertiesSectionSize);
  block.putInt32(static_cast<OdInt32>(RcsFormat::kPropertyCount));
  for (const RcsFormat::PropertyLayout& property : RcsFormat::kProperties) {
    block.putInt32(property.id);
    block.putInt32(property.size);
    switch (property.id) {
      case RcsFormat::kPropertyIntensityNormalised: block.putUInt8(db.m_intensityNormalised); break;
      case RcsFormat::kPropertyMaxIntensity: block.putFloat(db.m_maxIntensity); break;
      case RcsFormat::kPropertyMinIntensity: block.putFloat(db.m_minIntensity); break;
      case RcsFormat::kProperty201: block.putInt32(db.m_property201); break;
      case RcsFormat::kProperty202: block.putInt32(db.m_property202); break;
      case RcsFormat::kProperty203: block.putDouble(RcsFormat::kProperty203Value); break;
      case RcsFormat::kProperty204: block.putDouble(RcsFormat::kProperty204Value); break;
      case RcsFormat::kProperty205: block.putDouble(RcsFormat::kProperty205Value); break;
      case RcsFormat::kProperty206: block.putDouble(RcsFormat::kProperty206Value); break;
      case RcsFormat::kPropertyEstimationOff: block.putUInt8(db.m_estimationOff); break;
      default: break;
    }
  }
  block.writeTo(*m_stream);
  // Measured from the stream, so the size is the whole block of kPropertiesSectionSize bytes.
  appendSection(RcsFormat::kSectionProperties, start, m_stream->tell() - start);
}

void OdRcsFileWriter::writeHeader() {
  OdPointCloudScanDatabaseImpl& db = *m_database;
  m_stream->seek(RcsFormat::kMagicOffset, kSeekFromStart);
  m_stream->putBytes(db.m_magic, RcsFormat::kMagicSize);
  // Skips forward from the end of the magic and lands kHeaderValueAOffset bytes past kMagicOffset.
  m_stream->seek(static_cast<OdInt64>(RcsFormat::kHeaderValueAOffset - RcsFormat::kMagicSize), kSeekFromCurrent);

  // Sized to the span from the header values to the header bytes; a put beyond that span throws.
  LittleEndianBlock block(RcsFormat::kHeaderBytesOffset - RcsFormat::kHeaderValueAOffset);
  block.putInt32(db.m_headerValueA);
  block.putInt32(db.m_headerValueB);
  block.putVector(db.m_translation);
  block.putVector(db.m_rotation);
  block.putVector(db.m_scale);
  block.putVector(db.m_secondTranslation);
  block.putPoint(db.m_rootCube.minPoint());
  block.putPoint(db.m_rootCube.maxPoint());
  block.putPoint(db.m_pointExtents.minPoint());
  block.putPoint(db.m_pointExtents.maxPoint());
  block.putInt32(RcsFormat::kHeaderValueC);
  block.putInt32(db.m_estimationValue);
  block.putUInt64(db.m_totalPointCount);
  block.writeTo(*m_stream);
  for (const OdUInt8 byte : db.m_headerBytes) m_stream->putByte(byte);

  // A fresh GUID for each write, also stored in the database as m_scanId.
  const std::string scanId = bracedGuidText(odrxSystemServices()->createGuid());
  db.m_scanId = OdString(scanId, CP_UTF_8);
  m_stream->putBytes(scanId.data(), scanId.size());
}

void OdRcsFileWriter::writeSectionTable() {
  const OdArray<OdRcsSectionEntry>& sections = m_database->m_sections;
  // Written last, once every section has been appended: the count as Int32, then the type, offset
  // and size of each entry as Int64.
  m_stream->seek(RcsFormat::kSectionTableOffset, kSeekFromStart);
  LittleEndianBlock block(RcsFormat::kSectionCountSize + sections.size() * RcsFormat::kSectionEntrySize);
  block.putInt32(static_cast<OdInt32>(sections.size()));
  for (const OdRcsSectionEntry& entry : sections) {
    block.putInt64(entry.type);
    block.putInt64(entry.offset);
    block.putInt64(entry.size);
  }
  block.writeTo(*m_stream);
}

// Offsets and sizes are cast to signed 64-bit values for the table.
void OdRcsFileWriter::appendSection(OdInt64 type, OdUInt64 offset, OdUInt64 size) {
  m_database->m_sections.append(
      OdRcsSectionEntry{type, static_cast<OdInt64>(offset), static_cast<OdInt64>(size)});
}

void OdRcsFileWriter::flushOutput() { m_stream->flush(); }
