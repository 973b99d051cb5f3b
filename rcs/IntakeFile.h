#pragma once
// The intake file: the record count, then the accepted points as work points in the order taken in.

#include <functional>

#include "OdString.h"
#include "PointChunkList.h"
#include "PointCloudDataSource.h"
#include "WorkPoint.h"

typedef OdRcsPointChunkList<OdRcsSourcePoint> OdRcsSourcePointChunkList;

constexpr OdUInt64 kRcsIntakeHeaderSize = 4;  // the record count

// Writes the buffer's records as a new intake file and returns its path; raises OdError on failure.
// With giveBack, each chunk once written leaves the buffer and is handed to giveBack, which owns it
// from then on (the buffer ends empty, or holds what was not written).
OdString odrcsWriteIntakeFile(OdRcsSourcePointChunkList& buffer,
                              const std::function<void(OdRcsSourcePointChunkList::Chunk*)>& giveBack = nullptr);
