/*
 * Parses a stored POSIX access list and folds its owner, owning group, mask and other entries into
 * st_mode permission bits.
 */
#include "AccessList.h"

namespace {

// Little-endian: bytes 0x34 0x12 give 0x1234.
OdUInt16 getUInt16(const OdUInt8* in) { return static_cast<OdUInt16>(in[0] | in[1] << 8); }

OdUInt32 getUInt32(const OdUInt8* in) {
  return static_cast<OdUInt32>(in[0]) | static_cast<OdUInt32>(in[1]) << 8 | static_cast<OdUInt32>(in[2]) << 16 |
         static_cast<OdUInt32>(in[3]) << 24;
}

constexpr OdUInt16 kPermissionBits = 07;

}  // namespace

OdAccessListEntry OdAccessListEntry::read(const OdUInt8* bytes) {
  OdAccessListEntry entry;
  entry.tag = getUInt16(bytes);
  entry.permissions = getUInt16(bytes + 2);
  entry.id = getUInt32(bytes + 4);
  return entry;
}

std::optional<mode_t> odAccessListModeBits(const std::vector<char>& stored) {
  const auto* bytes = reinterpret_cast<const OdUInt8*>(stored.data());
  // Rejects anything shorter than the header, ending in a partial entry, or of another version.
  if (stored.size() < kOdAccessListHeaderSize || (stored.size() - kOdAccessListHeaderSize) % kOdAccessListEntrySize != 0 ||
      getUInt32(bytes) != kOdAccessListVersion)
    return std::nullopt;
  std::optional<OdUInt16> owner, owningGroup, mask, other;
  for (std::size_t at = kOdAccessListHeaderSize; at < stored.size(); at += kOdAccessListEntrySize) {
    const OdAccessListEntry entry = OdAccessListEntry::read(bytes + at);
    // A tag listed twice keeps its last entry; an unknown tag rejects the whole list.
    switch (static_cast<OdAccessListTag>(entry.tag)) {
      case OdAccessListTag::kUserObj: owner = entry.permissions; break;
      case OdAccessListTag::kGroupObj: owningGroup = entry.permissions; break;
      case OdAccessListTag::kMask: mask = entry.permissions; break;
      case OdAccessListTag::kOther: other = entry.permissions; break;
      case OdAccessListTag::kUser:
      case OdAccessListTag::kGroup: break;  // no mode bit can grant a named entry alone
      default: return std::nullopt;
    }
  }
  // Owner, owning group and other must each be present; the mask may be absent.
  if (!owner || !owningGroup || !other) return std::nullopt;
  const OdUInt16 group = mask ? *owningGroup & *mask : *owningGroup;
  // Example: owner 6, owning group 7, mask 5 and other 4 give group 5 and mode 0654.
  return static_cast<mode_t>((*owner & kPermissionBits) << 6 | (group & kPermissionBits) << 3 | (*other & kPermissionBits));
}
