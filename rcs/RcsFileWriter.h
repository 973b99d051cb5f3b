#pragma once
// Writes an RCS scan file from a scan database: zero head, voxel table, the voxels'
// data files back to back, properties, header and section table.

#include "OdStreamBuf.h"

class OdPointCloudScanDatabaseImpl;

class OdRcsFileWriter {
 public:
  // Holds a reference to the stream until destroyed; the database is not owned.
  OdRcsFileWriter(OdStreamBuf* stream, OdPointCloudScanDatabaseImpl* database);
  ~OdRcsFileWriter();
  OdRcsFileWriter(const OdRcsFileWriter&) = delete;
  OdRcsFileWriter& operator=(const OdRcsFileWriter&) = delete;

  // The whole file, from offset 0.
  void writeRcsStream();
  // At the current position; records the section and the database's total point count.
  void writeVoxelTable();
  // At the current position; records the section.
  void writeProperties();
  // At offset 0; gives the database a new scan id.
  void writeHeader();

 private:
  void writeZeroHead();
  void writePointData();
  void writeSectionTable();
  void appendSection(OdInt64 type, OdUInt64 offset, OdUInt64 size);
  // Writes the buffered bytes out now, so a failing write raises here, not at the silent close.
  void flushOutput();

  OdStreamBufPtr m_stream;
  OdPointCloudScanDatabaseImpl* m_database;
};
