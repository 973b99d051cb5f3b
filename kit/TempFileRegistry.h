#pragma once
// The temporary files that may exist, so that they go however a run ends: a name is entered
// before its file is made and struck off once the file is gone. A run lists its names under a
// scope of its own (OdTempFileScope), which removes the files still there when the run ends,
// failed or not, and never another run's; a stop request removes every file listed. Names made
// outside every scope are listed only once odTrackTempFiles has been called: nothing but a stop
// request would remove them.

#include <memory>
#include <string>
#include <vector>

#include "OdString.h"
#include "OdTypes.h"

enum class OdTempFileKind {
  kScratch,     // the run's own, read back and deleted before the run ends
  kReplacement  // becomes the run's result once whole (odReplaceFile)
};

void odTrackTempFiles();

// Lists the name under the scope current on this thread.
void odTempFileNamed(const OdString& path, OdTempFileKind kind = OdTempFileKind::kScratch);

// The name in the system's narrow form (UTF-8), as the kit's POSIX layer holds it.
void odTempFileGone(const std::string& nativePath);
void odTempFileGone(const OdString& path);

// The replacement file has taken its target's place: struck off, and from now on the run's result
// is in place, so that a stop request ends the process as the success it is.
void odTempFileCommitted(const std::string& nativePath);
bool odRunResultInPlace();

// Listed as a scratch file.
bool odIsScratchFile(const OdString& path);

// Keeps hold alive while the scratch file is listed (on Windows a handle that deletes the file when
// the process ends, however it ends). False, keeping nothing, when the name is not listed or held.
bool odHoldTempFile(const OdString& path, std::shared_ptr<void> hold);
bool odTempFileHeld(const OdString& path);
// Gives up the hold, leaving the name listed; empty when there was none.
std::shared_ptr<void> odTakeTempFileHold(const OdString& path);

// Every name listed, whatever its scope, in the system's narrow form; the list is empty afterwards.
std::vector<std::string> odTakeTempFileNames();

// The temporary files of one run. Current on the thread that makes it until it is destroyed; the
// threads the run starts join it (Joined). Its destruction removes every file still listed under
// it; those that stay pass to the scope that was current before, or stay listed without a scope.
class OdTempFileScope {
 public:
  OdTempFileScope();
  ~OdTempFileScope();
  OdTempFileScope(const OdTempFileScope&) = delete;
  OdTempFileScope& operator=(const OdTempFileScope&) = delete;

  // Removes the files still listed under this scope; returns those that stay, still listed.
  std::vector<OdString> removeFiles();

  // The scope of the calling thread, 0 outside every run.
  static OdUInt64 current();

  // Makes a run's scope current on another thread while it lives.
  class Joined {
   public:
    explicit Joined(OdUInt64 scope);
    ~Joined();
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;

   private:
    OdUInt64 m_previous;
  };

 private:
  OdUInt64 m_id;
  OdUInt64 m_enclosing;
};
