/*
 * Reads a LAS or LAZ fixture into memory and takes out what the layered decoder needs without the
 * reader's chunk table: a few header fields and the LASzip item list found among the VLRs.
 * firstChunk splits the first chunk into its raw record, point count and per-layer bytes so that
 * tests can damage them, and LayeredChunk::bytes joins them again with a rebuilt size table.
 * decodeLayeredChunks and decodeChunk drive a decoder through begin, repeated decode calls and,
 * for the walk, end, and throw if a call makes no progress.
 */
#pragma once
// Layered chunks straight from a fixture, without the chunk table reader: the file's bytes,
// its LASzip items, and its chunks found by walking them (each chunk's own count and end).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChunkDecoder.h"
#include "LayeredChunkDecoder.h"
#include "LazPointReader.h"
#include "LazTestFiles.h"

namespace layered_test {

using laztest::fixturePath;
using laztest::readFile;

// Little-endian readers built from single bytes, so they give the same result on any host byte
// order and need no alignment: bytes 0x34 0x12 give 0x1234.
inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t u32(const uint8_t* p) { return static_cast<uint32_t>(u16(p)) | static_cast<uint32_t>(u16(p + 2)) << 16; }
inline uint64_t u64(const uint8_t* p) { return u32(p) | static_cast<uint64_t>(u32(p + 4)) << 32; }

// Writes v little-endian, lowest byte first, the inverse of u32.
inline void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct LasFile {
  std::vector<uint8_t> bytes;
  uint64_t pointDataOffset = 0;
  uint64_t pointCount = 0;
  uint16_t recordLength = 0;
  uint8_t pointFormat = 0;
  laz::LaszipInfo info;  // items only; empty for an uncompressed file
};

constexpr uint16_t kLaszipRecordId = 22204;
// Every VLR starts with a 54-byte header and its payload follows directly.
constexpr size_t kVlrHeaderSize = 54;

inline laz::LaszipInfo readLaszipItems(const uint8_t* payload) {
  laz::LaszipInfo info;
  // Payload layout as read here: compressor at 0, chunk size at 12, item count at 32, then
  // six-byte items of type, size and version from 34.
  info.compressor = u16(payload);
  info.chunkSize = u32(payload + 12);
  const uint16_t count = u16(payload + 32);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* item = payload + 34 + 6 * i;
    info.items.push_back({u16(item), u16(item + 2), u16(item + 4)});
  }
  return info;
}

inline LasFile loadLasFile(const std::string& name) {
  LasFile f;
  f.bytes = readFile(fixturePath(name));
  const uint8_t* h = f.bytes.data();
  const uint16_t headerSize = u16(h + 94);
  f.pointDataOffset = u32(h + 96);
  // Keeps the low six bits of the format byte, dropping the high bits a compressed file sets
  // there.
  f.pointFormat = h[104] & 0x3F;
  f.recordLength = u16(h + 105);
  f.pointCount = u32(h + 107);
  // Only a header of at least 375 bytes has the 64-bit point count, and a zero there leaves the
  // 32-bit count in place.
  if (headerSize >= 375 && u64(h + 247) != 0) f.pointCount = u64(h + 247);
  size_t pos = headerSize;
  // Walks as many VLRs as the header lists, stopping early if a VLR header would run into the
  // point data.
  for (uint32_t i = 0; i < u32(h + 100) && pos + kVlrHeaderSize <= f.pointDataOffset; ++i) {
    const uint16_t length = u16(h + pos + 20);
    // Items are read only from the VLR whose user id starts with "laszip encoded" and whose record
    // id matches, so an uncompressed file keeps empty info.
    if (std::memcmp(h + pos + 2, "laszip encoded", 14) == 0 && u16(h + pos + 18) == kLaszipRecordId) {
      f.info = readLaszipItems(h + pos + kVlrHeaderSize);
    }
    // The next VLR begins after this header plus the payload length read at offset 20.
    pos += kVlrHeaderSize + length;
  }
  return f;
}

// Decodes every chunk of a layered file back to back into uncompressed records, taking each
// chunk's point count from the chunk itself and its end from the decoder.
inline std::vector<uint8_t> decodeLayeredChunks(const LasFile& f, uint64_t batch = UINT64_MAX) {
  const uint8_t* data = f.bytes.data();
  // The point data begins with the 8-byte position of the chunk table; the chunks run from just
  // after it up to that position.
  const uint64_t tablePosition = u64(data + f.pointDataOffset);
  const uint8_t* chunk = data + f.pointDataOffset + 8;
  const uint8_t* chunksEnd = data + tablePosition;
  std::vector<uint8_t> records(f.pointCount * f.recordLength);
  auto decoder = laz::makeLayeredChunkDecoder(f.info, f.recordLength);
  uint64_t done = 0;
  while (done < f.pointCount) {
    // Each chunk is offered every byte up to the table; end() then reports where the decoder
    // actually stopped, which becomes the next chunk's start.
    const size_t size = static_cast<size_t>(chunksEnd - chunk);
    const uint64_t stored = laz::readLayeredChunkPointCount(chunk, size, f.recordLength);
    // Capped to the points still wanted so that a larger stored count cannot write past records; a
    // zero count would loop forever, hence the throw.
    const uint64_t count = std::min<uint64_t>(stored, f.pointCount - done);
    if (count == 0) throw std::runtime_error("empty chunk");
    decoder->begin(chunk, size, count);
    for (uint64_t left = count; left > 0;) {
      // decode may return fewer points than asked, so the loop keeps calling until this chunk's
      // count is met.
      const uint64_t n = decoder->decode(records.data() + done * f.recordLength, std::min(batch, left));
      if (n == 0) throw std::runtime_error("decoder made no progress");
      done += n;
      left -= n;
    }
    chunk = decoder->end();
  }
  return records;
}

// A layered chunk taken apart, to be damaged and put together again.
struct LayeredChunk {
  std::vector<uint8_t> raw;  // the first record
  uint32_t count = 0;
  std::vector<std::vector<uint8_t>> layers;

  // Lays out the raw record, the point count, one size per layer and then the layer bytes; sizes
  // come from the vectors, so a resized layer keeps its table entry in step.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out = raw;
    const size_t tableAt = out.size();
    out.resize(tableAt + 4 + 4 * layers.size());
    putU32(out.data() + tableAt, count);
    for (size_t i = 0; i < layers.size(); ++i) putU32(out.data() + tableAt + 4 + 4 * i, static_cast<uint32_t>(layers[i].size()));
    for (const auto& layer : layers) out.insert(out.end(), layer.begin(), layer.end());
    return out;
  }
};

// Number of entries in a chunk's layer size table for these items; POINT14, RGBNIR14 and a
// three-byte BYTE14 give 9 + 2 + 3 = 14.
inline size_t layerCountOf(const laz::LaszipInfo& info) {
  size_t n = 0;
  for (const laz::LaszipItem& item : info.items) {
    switch (item.type) {
      case 10: n += 9; break;           // POINT14
      case 12: n += 2; break;           // RGBNIR14
      case 14: n += item.size; break;   // BYTE14
      default: n += 1; break;
    }
  }
  return n;
}

inline LayeredChunk firstChunk(const LasFile& f) {
  // Skips the 8-byte chunk table position to reach the first chunk.
  const uint8_t* p = f.bytes.data() + f.pointDataOffset + 8;
  LayeredChunk c;
  c.raw.assign(p, p + f.recordLength);
  p += f.recordLength;
  c.count = u32(p);
  const size_t layers = layerCountOf(f.info);
  // Layer bytes start after the count and the whole size table and follow one another in table
  // order.
  const uint8_t* data = p + 4 + 4 * layers;
  for (size_t i = 0; i < layers; ++i) {
    const uint32_t size = u32(p + 4 + 4 * i);
    c.layers.emplace_back(data, data + size);
    data += size;
  }
  return c;
}

// Decodes all `count` points of one chunk; throws what the decoder throws.
inline std::vector<uint8_t> decodeChunk(const laz::LaszipInfo& info, uint16_t recordLength,
                                        const std::vector<uint8_t>& chunk, uint64_t count) {
  auto decoder = laz::makeLayeredChunkDecoder(info, recordLength);
  decoder->begin(chunk.data(), chunk.size(), count);
  // Sized for count records, filled in order as decode advances.
  std::vector<uint8_t> records(count * recordLength);
  uint64_t done = 0;
  while (done < count) {
    const uint64_t n = decoder->decode(records.data() + done * recordLength, count - done);
    if (n == 0) throw std::runtime_error("decoder made no progress");
    done += n;
  }
  return records;
}

}  // namespace layered_test
