#pragma once
// The files that small voxels share once memory holds no more of their records: one file of
// records, to which each round of the distribution appends the records of many voxels at places
// it hands out, and a file of built data for each thread that builds such voxels. A run makes a
// few files however many voxels it has: a file each would cost far more than a voxel's few
// points, most of all on Windows, and a folder of hundreds of thousands of files is slow on every
// system. The files are read and written at explicit places by several threads at once, with no
// lock taken per voxel.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FileHandle.h"
#include "OdString.h"
#include "OdTypes.h"
#include "WorkPoint.h"

// count records of a voxel, from record number first of the shared record file on.
struct OdRcsRecordRun {
  OdUInt64 first = 0;
  OdUInt32 count = 0;
};

// A built voxel's data: bytes bytes at offset of the shared data file numbered file.
struct OdRcsDataPlace {
  OdUInt64 offset = 0;
  OdUInt32 bytes = 0;
  OdUInt32 file = 0;
};

class OdRcsSharedVoxelFiles {
 public:
  OdRcsSharedVoxelFiles();
  // Closes the files and deletes none: the run's temporary files go with the run's end.
  ~OdRcsSharedVoxelFiles();
  OdRcsSharedVoxelFiles(const OdRcsSharedVoxelFiles&) = delete;
  OdRcsSharedVoxelFiles& operator=(const OdRcsSharedVoxelFiles&) = delete;

  // The record numbers of count more records at the end of the record file, which the first call
  // makes. Called by one thread, while no records are written.
  OdUInt64 reserveRecords(OdUInt64 count);
  // Writes count encoded records (odrcsEncodeWorkPoints) at record number first, a place
  // reserveRecords handed out; threads may write different places at once. Raises the kit's write error.
  void writeRecords(OdUInt64 first, const OdUInt8* bytes, std::size_t count);
  // Reads the run's records as the record reader gives them; OdError(eEndOfFile) when the file
  // holds fewer. Threads may read at once, and while others write other places.
  void readRecords(const OdRcsRecordRun& run, OdRcsWorkPoint* out);
  // Deletes the record file once nothing reads it any more.
  void removeRecords();

  // Appends a voxel's data to the data file of the calling thread (made at its first call) and
  // returns where it lies; each thread appends in the order it builds. A block of data is written
  // once it is large; raises the kit's write error.
  OdRcsDataPlace appendData(const OdUInt8* bytes, std::size_t count);
  // Writes what the data files still keep in memory, once no thread appends any more; raises a failed write.
  void finishData();
  // Reads a voxel's data back, after finishData; one thread at a time. Each file is read through a
  // window, so that data read in the order it was appended is read in large blocks.
  void readData(const OdRcsDataPlace& place, OdUInt8* out);
  std::size_t dataFileCount() const;
  // Deletes the data files once nothing reads them any more; a file that cannot be deleted is
  // left to the run's end, and raises nothing.
  void removeData();

 private:
  struct RecordFile;
  struct DataFile;
  DataFile& dataFileOfThisThread();
  void writeOut(DataFile& file);

  OdUInt64 m_serial;  // tells this object's data files apart in the threads' caches
  std::unique_ptr<RecordFile> m_recordFile;
  OdUInt64 m_recordEnd = 0;
  mutable std::mutex m_dataLock;  // taken when a thread first appends, to find or make its file
  std::vector<std::unique_ptr<DataFile>> m_dataFiles;
};
