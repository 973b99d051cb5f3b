#include "SharedVoxelFiles.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "OdError.h"
#include "OdErrorTypes.h"
#include "SystemServices.h"

namespace {

constexpr std::size_t kHandleSlots = 32;       // more than the threads that use the record file at once
constexpr std::size_t kDataBlock = 256 * 1024;  // data a thread keeps before writing it out
constexpr std::size_t kReadWindow = 256 * 1024;
constexpr OdUInt32 kReadBlockRecords = 128;       // records read at a time, on the stack

std::atomic<OdUInt64> gNextSerial{1};

// Where the calling thread looked for a free handle last: it finds it free there next time, so
// that threads keep to handles of their own and never meet on one.
thread_local std::size_t tHandleHint = 0;

// The data files this thread appended to last, by the serial of their owner.
struct CachedDataFile {
  OdUInt64 serial = 0;
  void* file = nullptr;
};
constexpr std::size_t kCachedDataFiles = 4;
thread_local CachedDataFile tDataFiles[kCachedDataFiles];
thread_local std::size_t tNextCachedDataFile = 0;

std::unique_ptr<OdFileHandle> openHandle(const OdString& path, OdUInt32 creation) {
  return std::unique_ptr<OdFileHandle>(
      new OdFileHandle(OdFileHandle::open(path, kFileRead | kFileWrite, kShareReadWrite, creation)));
}

void writeAll(const OdFileHandle& handle, const OdString& path, const void* bytes, std::size_t count,
              OdUInt64 position) {
  OdString reason;
  if (count > 0 && !handle.writeAt(bytes, count, position, reason))
    throw OdError_FileException(eFileWriteError, path, reason);
}

// Reads exactly count bytes; a file that ends first raises OdError(eEndOfFile).
void readAll(const OdFileHandle& handle, const OdString& path, void* bytes, std::size_t count, OdUInt64 position) {
  OdString reason;
  const OdInt64 got = handle.readAt(bytes, count, position, reason);
  if (got < 0) throw OdError_FileException(eFileReadError, path, reason);
  if (static_cast<std::size_t>(got) < count) throw OdError(eEndOfFile);
}

}  // namespace

// A handle of the record file, used by one thread at a time; each thread its own, so that no
// system keeps one thread's reads waiting for another's.
struct alignas(64) HandleSlot {
  std::atomic<bool> busy{false};
  std::unique_ptr<OdFileHandle> handle;  // opened by its first user
};

struct OdRcsSharedVoxelFiles::RecordFile {
  OdString path;
  HandleSlot slots[kHandleSlots];

  // A handle of the file for the calling thread alone, until the use ends.
  class Use {
   public:
    explicit Use(RecordFile& file) : m_slot(file.acquire()) {
      if (!m_slot->handle) {
        try {
          m_slot->handle = openHandle(file.path, kOpenExisting);
        } catch (...) {
          m_slot->busy.store(false, std::memory_order_release);
          throw;
        }
      }
    }
    ~Use() { m_slot->busy.store(false, std::memory_order_release); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    const OdFileHandle& handle() const { return *m_slot->handle; }

   private:
    HandleSlot* m_slot;
  };

  HandleSlot* acquire() {
    for (;;) {
      for (std::size_t i = 0; i < kHandleSlots; ++i) {
        const std::size_t at = (tHandleHint + i) % kHandleSlots;
        if (!slots[at].busy.load(std::memory_order_relaxed) && !slots[at].busy.exchange(true, std::memory_order_acquire)) {
          tHandleHint = at;
          return &slots[at];
        }
      }
      std::this_thread::yield();
    }
  }

  void closeHandles() {
    for (HandleSlot& slot : slots) slot.handle.reset();
  }
};

struct OdRcsSharedVoxelFiles::DataFile {
  std::thread::id owner;
  OdUInt32 number = 0;
  OdString path;
  std::unique_ptr<OdFileHandle> handle;
  OdUInt64 written = 0;             // bytes in the file
  std::vector<OdUInt8> pending;     // appended after them, not yet written
  std::vector<OdUInt8> window;      // for reading back: the bytes from windowStart on
  OdUInt64 windowStart = 0;
};

OdRcsSharedVoxelFiles::OdRcsSharedVoxelFiles() : m_serial(gNextSerial++) {}

OdRcsSharedVoxelFiles::~OdRcsSharedVoxelFiles() = default;

OdUInt64 OdRcsSharedVoxelFiles::reserveRecords(OdUInt64 count) {
  if (!m_recordFile) {
    std::unique_ptr<RecordFile> file(new RecordFile);
    file->path = odrcsNewTempFileName();
    file->slots[0].handle = openHandle(file->path, kCreateAlways);
    m_recordFile = std::move(file);
  }
  const OdUInt64 first = m_recordEnd;
  m_recordEnd += count;
  return first;
}

void OdRcsSharedVoxelFiles::writeRecords(OdUInt64 first, const OdUInt8* bytes, std::size_t count) {
  if (count == 0) return;
  if (!m_recordFile || first + count > m_recordEnd) throw OdError(eInvalidInput);
  const RecordFile::Use use(*m_recordFile);
  writeAll(use.handle(), m_recordFile->path, bytes, count * kRcsWorkPointSize, first * kRcsWorkPointSize);
}

void OdRcsSharedVoxelFiles::readRecords(const OdRcsRecordRun& run, OdRcsWorkPoint* out) {
  if (run.count == 0) return;
  if (!m_recordFile) throw OdError(eEndOfFile);
  const RecordFile::Use use(*m_recordFile);
  // On the stack, in blocks: no buffer outlives the call (objects kept per thread are destroyed
  // too late on some systems' thread exits).
  OdUInt8 bytes[kReadBlockRecords * kRcsWorkPointSize];
  for (OdUInt32 done = 0; done < run.count;) {
    const OdUInt32 records = std::min<OdUInt32>(run.count - done, kReadBlockRecords);
    readAll(use.handle(), m_recordFile->path, bytes, std::size_t{records} * kRcsWorkPointSize,
            (run.first + done) * kRcsWorkPointSize);
    odrcsDecodeWorkPoints(bytes, records, out + done);
    done += records;
  }
}

void OdRcsSharedVoxelFiles::removeRecords() {
  if (!m_recordFile) return;
  m_recordFile->closeHandles();
  const OdString path = m_recordFile->path;
  m_recordFile.reset();
  m_recordEnd = 0;
  odrcsDeleteTempFile(path);
}

OdRcsSharedVoxelFiles::DataFile& OdRcsSharedVoxelFiles::dataFileOfThisThread() {
  for (const CachedDataFile& cached : tDataFiles)
    if (cached.serial == m_serial) return *static_cast<DataFile*>(cached.file);
  DataFile* found = nullptr;
  {
    const std::lock_guard<std::mutex> guard(m_dataLock);
    const std::thread::id self = std::this_thread::get_id();
    for (const std::unique_ptr<DataFile>& file : m_dataFiles)
      if (file->owner == self) found = file.get();
    if (found == nullptr) {
      std::unique_ptr<DataFile> file(new DataFile);
      file->owner = self;
      file->number = static_cast<OdUInt32>(m_dataFiles.size());
      file->path = odrcsNewTempFileName();
      file->handle = openHandle(file->path, kCreateAlways);
      file->pending.reserve(kDataBlock);
      m_dataFiles.push_back(std::move(file));
      found = m_dataFiles.back().get();
    }
  }
  CachedDataFile& slot = tDataFiles[tNextCachedDataFile++ % kCachedDataFiles];
  slot.serial = m_serial;
  slot.file = found;
  return *found;
}

void OdRcsSharedVoxelFiles::writeOut(DataFile& file) {
  writeAll(*file.handle, file.path, file.pending.data(), file.pending.size(), file.written);
  file.written += file.pending.size();
  file.pending.clear();
}

OdRcsDataPlace OdRcsSharedVoxelFiles::appendData(const OdUInt8* bytes, std::size_t count) {
  DataFile& file = dataFileOfThisThread();
  OdRcsDataPlace place;
  place.offset = file.written + file.pending.size();
  place.bytes = static_cast<OdUInt32>(count);
  place.file = file.number;
  file.pending.insert(file.pending.end(), bytes, bytes + count);
  if (file.pending.size() >= kDataBlock) writeOut(file);
  return place;
}

void OdRcsSharedVoxelFiles::finishData() {
  const std::lock_guard<std::mutex> guard(m_dataLock);
  for (const std::unique_ptr<DataFile>& file : m_dataFiles) {
    writeOut(*file);
    std::vector<OdUInt8>().swap(file->pending);
  }
}

void OdRcsSharedVoxelFiles::readData(const OdRcsDataPlace& place, OdUInt8* out) {
  if (place.file >= m_dataFiles.size()) throw OdError(eEndOfFile);
  DataFile& file = *m_dataFiles[place.file];
  const OdUInt64 end = place.offset + place.bytes;
  if (place.offset < file.windowStart || end > file.windowStart + file.window.size()) {
    // A window from the place on: the data appended after it is what is read next.
    const OdUInt64 available = file.written > place.offset ? file.written - place.offset : 0;
    if (available < place.bytes) throw OdError(eEndOfFile);
    const std::size_t size =
        static_cast<std::size_t>(std::min<OdUInt64>(available, std::max<OdUInt64>(kReadWindow, place.bytes)));
    file.window.resize(size);
    file.windowStart = place.offset;
    readAll(*file.handle, file.path, file.window.data(), size, place.offset);
  }
  std::memcpy(out, file.window.data() + (place.offset - file.windowStart), place.bytes);
}

std::size_t OdRcsSharedVoxelFiles::dataFileCount() const {
  const std::lock_guard<std::mutex> guard(m_dataLock);
  return m_dataFiles.size();
}

void OdRcsSharedVoxelFiles::removeData() {
  std::vector<OdString> paths;
  {
    const std::lock_guard<std::mutex> guard(m_dataLock);
    for (const std::unique_ptr<DataFile>& file : m_dataFiles) paths.push_back(file->path);
    m_dataFiles.clear();
    // The threads' caches name the files gone: a later append makes a file anew.
    m_serial = gNextSerial++;
  }
  // The scan is in place by now: a file that cannot be deleted stays listed with the run's
  // temporary files, whose end tries again and names it.
  for (const OdString& path : paths) {
    try {
      odrcsDeleteTempFile(path);
    } catch (const OdError&) {
    }
  }
}
