#pragma once
// A file's POSIX access list as Linux keeps it, in an extended attribute: a version header, then
// one entry per owner, named user, owning group, named group, mask and others, all little-endian.
// A replaced file's list is copied to its replacement byte for byte; it is read only for the
// permissions that stand in for it where the replacement's file system keeps no lists.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "OdTypes.h"

constexpr char kOdAccessListAttribute[] = "system.posix_acl_access";
// The list a folder's new files start with.
constexpr char kOdDefaultAccessListAttribute[] = "system.posix_acl_default";

constexpr OdUInt32 kOdAccessListVersion = 2;
constexpr std::size_t kOdAccessListHeaderSize = 4;

// Whom an entry is for.
enum class OdAccessListTag : OdUInt16 {
  kUserObj = 0x01,   // the file's owner
  kUser = 0x02,      // a named user
  kGroupObj = 0x04,  // the file's owning group
  kGroup = 0x08,     // a named group
  kMask = 0x10,      // the most a named entry or the owning group is granted; st_mode's group bits
  kOther = 0x20
};

struct OdAccessListEntry {
  OdUInt16 tag = 0;
  OdUInt16 permissions = 0;  // read 4, write 2, execute 1
  OdUInt32 id = 0;           // the named user or group; unset for the other tags

  static OdAccessListEntry read(const OdUInt8* bytes);
};

constexpr std::size_t kOdAccessListEntrySize = 8;
static_assert(sizeof(OdAccessListEntry::tag) + sizeof(OdAccessListEntry::permissions) + sizeof(OdAccessListEntry::id) ==
                  kOdAccessListEntrySize,
              "an entry is a tag, its permissions and an id");
static_assert(sizeof(kOdAccessListVersion) == kOdAccessListHeaderSize, "the header is the version alone");

// Permission bits (0777) that grant the owner, the owning group and others what the stored list
// grants them and no more: the group's are its own entry's as the mask bounds it, never the mask
// alone, which is what st_mode shows. Nothing when stored is no list of the version known here.
std::optional<mode_t> odAccessListModeBits(const std::vector<char>& stored);
