#pragma once
// Book of the files this process holds open: enforces share modes between handles
// and deletes a delete-on-close file when its last handle closes.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "OdTypes.h"

// Rights of one handle, as bits: what it does, and what it lets other handles do.
struct OdFileRights {
  static constexpr OdUInt32 kRead = 1;
  static constexpr OdUInt32 kWrite = 2;
  static constexpr OdUInt32 kDelete = 4;

  OdUInt32 access;
  OdUInt32 share;

  bool conflictsWith(const OdFileRights& other) const {
    return (access & ~other.share) != 0 || (other.access & ~share) != 0;
  }
};

struct OdFileIdentity {
  dev_t device;
  ino_t inode;
  bool operator<(const OdFileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

class OdFileShareTable {
 public:
  static OdFileShareTable& instance();

  // Held while a handle is opened, registered and closed, so that the checks and the
  // system calls they guard happen as one step.
  std::mutex& mutex() { return m_mutex; }

  // With the mutex held. Returns false, registering nothing, when the rights conflict
  // with a handle already open on the file.
  bool tryRegister(const OdFileIdentity& file, const OdFileRights& rights, bool deleteOnClose,
                   const std::string& path, OdUInt64& token);
  // With the mutex held. Returns the path to delete now when this was the last handle of a
  // file opened delete-on-close, else an empty string.
  std::string unregister(const OdFileIdentity& file, OdUInt64 token);

 private:
  struct OpenFile {
    std::vector<std::pair<OdUInt64, OdFileRights>> handles;
    bool deleteOnClose = false;
    std::string deletePath;
  };

  std::mutex m_mutex;
  std::map<OdFileIdentity, OpenFile> m_files;
  OdUInt64 m_nextToken = 1;
};
