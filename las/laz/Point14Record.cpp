/*
 * Converts between the 30-byte little-endian POINT14 record and the unpacked Point14Fields.
 * readPoint14 assembles multi-byte values least significant byte first and splits the two packed
 * bytes into their bit fields, and writePoint14 packs them back at the same offsets. GPS time is
 * carried as its raw 64-bit pattern and never turned into a double, so every bit pattern
 * round-trips unchanged.
 */
#include "Point14Record.h"

namespace laz {

namespace {

// Least significant byte first, whatever the host order: bytes 01 02 00 00 give 513.
uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The bytes are promoted to int for the shift, and the cast keeps the low 16 bits.
uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Mirror of readU32: least significant byte at p[0].
void writeU32(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void writeU16(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

Point14Fields readPoint14(const uint8_t* record) {
  using namespace point14;
  Point14Fields p;
  p.x = static_cast<int32_t>(readU32(record + kX));
  p.y = static_cast<int32_t>(readU32(record + kY));
  p.z = static_cast<int32_t>(readU32(record + kZ));
  p.intensity = readU16(record + kIntensity);
  // Low nibble is the return number and high nibble the number of returns: 0x32 gives return 2 of
  // 3.
  p.returnNumber = record[kReturns] & 15;
  p.numberOfReturns = record[kReturns] >> 4;
  p.classificationFlags = record[kFlags] & 15;
  // Bits 0-3 are classification flags, 4-5 scanner channel, 6 scan direction, 7 edge of flight
  // line: 0xA5 gives flags 5, channel 2, direction 0, edge 1.
  p.scannerChannel = (record[kFlags] >> 4) & 3;
  p.scanDirection = (record[kFlags] >> 6) & 1;
  p.edgeOfFlightLine = record[kFlags] >> 7;
  p.classification = record[kClassification];
  p.userData = record[kUserData];
  // The unsigned 16 bits are reinterpreted as signed, so 0xFFFF reads as -1.
  p.scanAngle = static_cast<int16_t>(readU16(record + kScanAngle));
  p.pointSourceId = readU16(record + kPointSourceId);
  // The low word sits at kGpsTime and the high word 4 bytes later.
  p.gpsTimeBits = readU32(record + kGpsTime) | static_cast<uint64_t>(readU32(record + kGpsTime + 4)) << 32;
  // This is not in the record bytes, so every read starts with it cleared.
  p.gpsTimeChanged = false;
  return p;
}

void writePoint14(const Point14Fields& p, uint8_t* record) {
  using namespace point14;
  writeU32(static_cast<uint32_t>(p.x), record + kX);
  writeU32(static_cast<uint32_t>(p.y), record + kY);
  writeU32(static_cast<uint32_t>(p.z), record + kZ);
  writeU16(p.intensity, record + kIntensity);
  // Relies on the documented ranges: a value above 15 here would spill into the neighbouring
  // field's bits.
  record[kReturns] = static_cast<uint8_t>(p.returnNumber | p.numberOfReturns << 4);
  record[kFlags] = static_cast<uint8_t>(p.classificationFlags | p.scannerChannel << 4 | p.scanDirection << 6 |
                                        p.edgeOfFlightLine << 7);
  record[kClassification] = p.classification;
  record[kUserData] = p.userData;
  writeU16(static_cast<uint16_t>(p.scanAngle), record + kScanAngle);
  writeU16(p.pointSourceId, record + kPointSourceId);
  // Low word first, then high, matching readPoint14.
  writeU32(static_cast<uint32_t>(p.gpsTimeBits), record + kGpsTime);
  writeU32(static_cast<uint32_t>(p.gpsTimeBits >> 32), record + kGpsTime + 4);
}

}  // namespace laz
