#pragma once
// The conversion call: one LAS or LAZ file in, one RCS scan file out.

#include <cstdint>

namespace veltrax {

// Result codes of a conversion; 0 is success, every failure is negative.
enum ConvertResultCode : int32_t {
  Success = 0,
  InvalidParameter = -1,
  FileNotFound = -2,
  LasReadFailed = -3,
  RcsWriteFailed = -4,
  SdkNotAvailable = -5,
  SdkInitFailed = -6,
  MemoryAllocationFailed = -7,
};

// Receives progress percentages (0 to 100) with the caller's user pointer.
using ProgressCallback = void (*)(void* userData, int32_t percent);

struct ConvertOptions {
  int32_t includeColor = 1;      // nonzero: take colour from the file
  int32_t includeIntensity = 1;  // nonzero: take intensity from the file
  ProgressCallback progress = nullptr;
  void* userData = nullptr;
};

struct ConvertResult {
  int32_t code = Success;
  uint32_t pointsRead = 0;       // records loaded; 0 when loading failed
  uint32_t pointsConverted = 0;  // pointsRead when the whole conversion succeeded, else 0
};

// Maps one stage's own 0..100 percent into the caller's range: offset + percent * scale / 100.
struct ProgressRange {
  ProgressCallback callback = nullptr;
  void* userData = nullptr;
  int32_t offset = 0;
  int32_t scale = 0;
};

// Converts the LAS or LAZ file at inputPath (UTF-8) into the RCS file at
// outputPath (UTF-8). options may be null (colour and intensity on, no
// progress). Every failure comes back as a result code, nothing raises: memory running
// out anywhere is MemoryAllocationFailed, with the kit's description of it on standard output.
// A temporary file of the run that cannot be removed is named on standard error at the end.
ConvertResult convertLasFile(const char* inputPath, const char* outputPath,
                             const ConvertOptions* options);

// The fixed English name of a result code ("Unknown error" for any other value).
const char* resultCodeName(int32_t code);

// Progress function of a stage: reports percent through the range (context is a ProgressRange*).
void scaleProgress(void* range, int32_t percent);

}  // namespace veltrax
