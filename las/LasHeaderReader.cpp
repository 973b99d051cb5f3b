/*
 * Reads a LAS header in a fixed order: one read takes the first 375 bytes, the signature, version
 * and declared header size are checked, the fields shared by all versions and then those of 1.3
 * and 1.4 are parsed, and the point count and record layout are validated. The VLRs between header
 * and point data and the EVLR directory come last. Problems that leave the points unreadable are
 * returned as a message; VLR or EVLR chains that run out of room only warn and end the list early.
 * pointDataEnd and pointsTheFileCanHold bound the point data from the finished header.
 */
#include "LasHeaderReader.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "LasFormat.h"
#include "LittleEndian.h"

namespace las {
namespace {

// Keeps printable ASCII and turns every other byte into \xHH, so a wrong signature can be quoted;
// for example the bytes 'L','A',0,0 become LA\x00\x00.
std::string printable(const uint8_t* bytes, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
      text += static_cast<char>(bytes[i]);
    } else {
      char escaped[8];
      // Eight bytes hold the four characters of \xHH plus the terminating NUL.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[i]);
      text += escaped;
    }
  }
  return text;
}

// Fixed-length text fields are NUL-padded.
std::string textField(const uint8_t* bytes, size_t n) {
  // Stops at the first NUL or after n bytes, so a field filled to its end without padding keeps
  // all n characters.
  const auto* end = std::find(bytes, bytes + n, uint8_t{0});
  return std::string(bytes, end);
}

std::string checkSignature(const uint8_t* bytes, uint64_t fileSize) {
  // Tested against the file size rather than the bytes read because the caller's buffer is
  // zero-filled past what was read.
  if (fileSize < sizeof kSignature)
    return "not a LAS file (only " + std::to_string(fileSize) + " bytes)";
  if (!std::equal(kSignature, kSignature + sizeof kSignature, bytes))
    return "not a LAS file (signature '" + printable(bytes, sizeof kSignature) + "')";
  return {};
}

std::string checkVersionAndSize(const LasHeader& h, uint64_t fileSize) {
  // Only major version 1 is accepted; any minor passes here, and minors above 4 are held to the
  // 1.4 header size.
  if (h.versionMajor != 1)
    return "unsupported LAS version " + std::to_string(h.versionMajor) + "." +
           std::to_string(h.versionMinor);
  const uint16_t needed = minimumHeaderSize(h.versionMinor);
  // For example, a 1.4 file declaring 227 bytes fails because it needs 375.
  if (h.headerSize < needed)
    return "header size " + std::to_string(h.headerSize) + " too small for LAS 1." +
           std::to_string(h.versionMinor) + " (needs " + std::to_string(needed) + ")";
  // The declared size, not the 375 bytes read, must lie inside the file.
  if (fileSize < h.headerSize)
    return "truncated header (" + std::to_string(fileSize) + " of " +
           std::to_string(h.headerSize) + " bytes)";
  return {};
}

// Every field read here lies within the first 227 bytes; the format byte is split into its low six
// bits and a compression flag.
void parseLegacyFields(const uint8_t* b, LasHeader& h) {
  h.fileSourceId = readU16(b + hdr::kFileSourceId);
  h.globalEncoding = readU16(b + hdr::kGlobalEncoding);
  h.systemIdentifier = textField(b + hdr::kSystemIdentifier, hdr::kTextFieldLength);
  h.generatingSoftware = textField(b + hdr::kGeneratingSoftware, hdr::kTextFieldLength);
  h.creationDay = readU16(b + hdr::kCreationDay);
  h.creationYear = readU16(b + hdr::kCreationYear);
  h.pointDataOffset = readU32(b + hdr::kPointDataOffset);
  h.numberOfVlrs = readU32(b + hdr::kNumberOfVlrs);
  h.pointFormatByte = b[hdr::kPointFormat];
  h.pointFormat = h.pointFormatByte & hdr::kFormatMask;
  h.compressed = (h.pointFormatByte & hdr::kCompressionBits) != 0;
  h.recordLength = readU16(b + hdr::kRecordLength);
  h.legacyPointCount = readU32(b + hdr::kLegacyPointCount);
  h.xScaleFactor = readF64(b + hdr::kScaleFactors);
  h.yScaleFactor = readF64(b + hdr::kScaleFactors + 8);
  h.zScaleFactor = readF64(b + hdr::kScaleFactors + 16);
  h.xOffset = readF64(b + hdr::kOffsets);
  h.yOffset = readF64(b + hdr::kOffsets + 8);
  h.zOffset = readF64(b + hdr::kOffsets + 16);
  h.maxX = readF64(b + hdr::kBounds);
  h.minX = readF64(b + hdr::kBounds + 8);
  h.maxY = readF64(b + hdr::kBounds + 16);
  h.minY = readF64(b + hdr::kBounds + 24);
  h.maxZ = readF64(b + hdr::kBounds + 32);
  h.minZ = readF64(b + hdr::kBounds + 40);
}

// The buffer always holds 375 zero-filled bytes, so these offsets stay inside it whatever the read
// returned.
void parseLaterFields(const uint8_t* b, LasHeader& h) {
  if (h.versionMinor >= 3) h.waveformDataStart = readU64(b + hdr::kWaveformDataStart);
  if (h.versionMinor >= 4) {
    h.firstEvlrStart = readU64(b + hdr::kFirstEvlrStart);
    h.numberOfEvlrs = readU32(b + hdr::kNumberOfEvlrs);
    h.extendedPointCount = readU64(b + hdr::kPointCount);
  }
}

std::string choosePointCount(LasHeader& h) {
  // The 64-bit count is used only for 1.4 and only when nonzero; otherwise the legacy count
  // applies. For example, legacy 0 with extended 5000000000 yields 5000000000.
  const bool extended = h.versionMinor >= 4 && h.headerSize >= hdr::kSize14;
  const uint64_t count = extended && h.extendedPointCount != 0 ? h.extendedPointCount
                                                               : h.legacyPointCount;
  // pointCount is signed, so a count above INT64_MAX is refused rather than turned negative.
  if (count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return "point count " + std::to_string(count) + " is out of range";
  h.pointCount = static_cast<int64_t>(count);
  return {};
}

std::string checkPointLayout(LasHeader& h) {
  // An offset equal to the file size passes both checks and leaves no point bytes.
  if (h.pointDataOffset < h.headerSize)
    return "point data offset " + std::to_string(h.pointDataOffset) +
           " lies before the end of the header (" + std::to_string(h.headerSize) + ")";
  if (h.pointDataOffset > h.fileSize)
    return "point data offset " + std::to_string(h.pointDataOffset) +
           " lies beyond the end of the file (" + std::to_string(h.fileSize) + " bytes)";
  if (h.pointFormat > rec::kMaxFormat)
    return "unknown point format " + std::to_string(h.pointFormat);
  // The index is in range because the format was just checked to be at most 10.
  const uint16_t needed = rec::kLength[h.pointFormat];
  if (h.recordLength < needed)
    return "point record length " + std::to_string(h.recordLength) + " too small for point format " +
           std::to_string(h.pointFormat) + " (needs " + std::to_string(needed) + ")";
  // For example, format 1 (28 bytes) in 34-byte records leaves 6 extra bytes.
  h.extraBytes = static_cast<uint16_t>(h.recordLength - needed);
  return {};
}

std::string vlrsDoNotFit(uint64_t room, uint32_t read, uint32_t declared) {
  return "only " + std::to_string(room) + " bytes until the point data after reading " +
         std::to_string(read) + " of " + std::to_string(declared) +
         " VLRs; skipping the remaining VLRs";
}

// Walks VLRs from the header's end; each, header and payload, must end at or before the point data
// offset.
std::string readVlrs(const LasFile& file, LasHeader& h, const WarningSink& warn) {
  uint64_t position = h.headerSize;
  const uint64_t end = h.pointDataOffset;
  std::string error;
  for (uint32_t i = 0; i < h.numberOfVlrs; ++i) {
    uint8_t head[vlr::kHeaderSize];
    // end never falls below position: position starts at headerSize, which is at most
    // pointDataOffset, and grows only by records that fit, so this subtraction cannot wrap.
    if (end - position < vlr::kHeaderSize) {
      warn(vlrsDoNotFit(end - position, i, h.numberOfVlrs));
      break;
    }
    // A short read with no system error means the file ended early.
    if (file.readAt(position, head, sizeof head, error) != static_cast<int64_t>(sizeof head))
      return error.empty() ? "truncated VLR " + std::to_string(i + 1) : error;
    const uint16_t length = readU16(head + vlr::kPayloadLength);
    // A VLR overrunning the point data stops the walk with a warning, and the VLRs read before it
    // are kept.
    if (end - position - vlr::kHeaderSize < length) {
      warn(vlrsDoNotFit(end - position, i, h.numberOfVlrs));
      break;
    }
    LasVlr record;
    record.reserved = readU16(head + vlr::kReserved);
    record.userId = textField(head + vlr::kUserId, vlr::kUserIdLength);
    record.recordId = readU16(head + vlr::kRecordId);
    record.description = textField(head + vlr::kDescription, vlr::kDescriptionLength);
    record.payload.resize(length);
    if (file.readAt(position + vlr::kHeaderSize, record.payload.data(), length, error) != length)
      return error.empty() ? "truncated VLR " + std::to_string(i + 1) : error;
    h.vlrs.push_back(std::move(record));
    position += vlr::kHeaderSize + length;
  }
  return {};
}

// EVLRs form a chain: each begins where the previous payload ends, starting at firstEvlrStart.
void readEvlrs(const LasFile& file, LasHeader& h, const WarningSink& warn) {
  if (h.numberOfEvlrs == 0) return;
  uint64_t position = h.firstEvlrStart;
  std::string error;
  for (uint32_t i = 0; i < h.numberOfEvlrs; ++i) {
    uint8_t head[evlr::kHeaderSize];
    // The range tests run before the read, and position is known to be at most fileSize before
    // fileSize - position is taken.
    if (position < h.pointDataOffset || position > h.fileSize ||
        h.fileSize - position < evlr::kHeaderSize ||
        file.readAt(position, head, sizeof head, error) != static_cast<int64_t>(sizeof head)) {
      warn("EVLR " + std::to_string(i + 1) + " of " + std::to_string(h.numberOfEvlrs) +
           " at " + std::to_string(position) + " lies outside the file; skipping the remaining EVLRs");
      return;
    }
    LasEvlr record;
    record.userId = textField(head + evlr::kUserId, vlr::kUserIdLength);
    record.recordId = readU16(head + evlr::kRecordId);
    record.description = textField(head + evlr::kDescription, vlr::kDescriptionLength);
    record.payloadOffset = position + evlr::kHeaderSize;
    record.payloadLength = readU64(head + evlr::kPayloadLength);
    // payloadOffset is at most fileSize here, so the subtraction cannot wrap, and comparing
    // instead of adding avoids overflow on huge lengths.
    const bool fits = record.payloadLength <= h.fileSize - record.payloadOffset;
    if (!fits) {
      warn("EVLR " + std::to_string(i + 1) + " of " + std::to_string(h.numberOfEvlrs) +
           " is cut off by the end of the file; skipping the remaining EVLRs");
      return;
    }
    h.evlrs.push_back(std::move(record));
    position = h.evlrs.back().payloadOffset + h.evlrs.back().payloadLength;
  }
}

}  // namespace

// follows compares against the current end, so the waveform start replaces an EVLR start only when
// it is lower.
uint64_t pointDataEnd(const LasHeader& header) {
  uint64_t end = header.fileSize;
  const auto follows = [&](uint64_t start) { return start >= header.pointDataOffset && start < end; };
  // Only an EVLR that was found whole is trusted to mark the end; a damaged start is ignored.
  if (!header.evlrs.empty() && follows(header.firstEvlrStart)) end = header.firstEvlrStart;
  const bool internalWaveforms = (header.globalEncoding & hdr::kInternalWaveforms) != 0;
  // The waveform start also needs room for a 60-byte record header before the file ends.
  if (internalWaveforms && follows(header.waveformDataStart) &&
      header.fileSize - header.waveformDataStart >= evlr::kHeaderSize)
    end = header.waveformDataStart;
  return end;
}

// For example, 1000 bytes of point data in 34-byte records hold 29 points.
uint64_t pointsTheFileCanHold(const LasHeader& header) {
  const uint64_t end = pointDataEnd(header);
  // Compressed data, a zero record length or an offset past the end fall back to the declared
  // count.
  if (header.compressed || header.recordLength == 0 || header.pointDataOffset > end)
    return static_cast<uint64_t>(header.pointCount);
  return (end - header.pointDataOffset) / header.recordLength;
}

std::string readLasHeader(const LasFile& file, LasHeader& header, const WarningSink& warn) {
  // Cleared first so no field of an earlier file survives a failure.
  header = LasHeader{};
  header.fileSize = file.size();
  // Sized for the largest header and zero-filled, so the version parsers read defined bytes even
  // from a short file.
  uint8_t bytes[hdr::kSize14] = {};
  std::string error;
  const int64_t got = file.readAt(0, bytes, sizeof bytes, error);
  // Only a system failure is negative; a short file is caught by the checks below.
  if (got < 0) return error;
  if (std::string problem = checkSignature(bytes, header.fileSize); !problem.empty()) return problem;
  // At least the 1.0 to 1.2 layout must have been read before any field is taken.
  if (got < hdr::kSize10)
    return "truncated header (" + std::to_string(got) + " of at least " +
           std::to_string(hdr::kSize10) + " bytes)";
  header.versionMajor = bytes[hdr::kVersionMajor];
  header.versionMinor = bytes[hdr::kVersionMinor];
  header.headerSize = readU16(bytes + hdr::kHeaderSize);
  if (std::string problem = checkVersionAndSize(header, header.fileSize); !problem.empty())
    return problem;
  parseLegacyFields(bytes, header);
  parseLaterFields(bytes, header);
  // Both checks write into header: the count in effect and the extra bytes per record.
  for (auto check : {choosePointCount, checkPointLayout})
    if (std::string problem = check(header); !problem.empty()) return problem;
  if (std::string problem = readVlrs(file, header, warn); !problem.empty()) return problem;
  // EVLR damage only warns, so it never fails the read.
  readEvlrs(file, header, warn);
  return {};
}

}  // namespace las
