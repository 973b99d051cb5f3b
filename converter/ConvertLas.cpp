#include "ConvertLas.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "ExSystemServices.h"
#include "FailureReport.h"
#include "FileSystem.h"
#include "LasPointLoader.h"
#include "RcsWriteStep.h"
#include "RxObjectImpl.h"
#include "TempFileRegistry.h"

namespace veltrax {

namespace {

// Loading takes the first half of the caller's progress range.
constexpr int32_t kLoadingScale = 50;

void report(const ConvertOptions& options, int32_t percent) {
  if (options.progress != nullptr) options.progress(options.userData, percent);
}

void refuse(const char* path, const char* reason) { std::fprintf(stderr, "%s: %s\n", path, reason); }

// Refuses, before anything is read or written, what would hang (a pipe opens only once a writer
// comes) or destroy the input, and an output the scan could not be put at, with the writer's own
// reason (which it checks again at the end); the output, or the file its links lead to, may be
// missing.
int32_t checkPaths(const char* inputPath, const char* outputPath) {
  const OdString input(inputPath, CP_UTF_8);
  const OdString output(outputPath, CP_UTF_8);
  const OdPathKind inputKind = odPathKind(input);
  if (inputKind != OdPathKind::kRegularFile && inputKind != OdPathKind::kMissing) {
    refuse(inputPath, "not a regular file");
    return FileNotFound;
  }
  // Every check is on the file the output's links lead to, which the scan will replace.
  const OdString target = odLinkTarget(output);
  const OdPathKind outputKind = target.isEmpty() ? OdPathKind::kOther : odPathKind(target);
  if (outputKind != OdPathKind::kRegularFile && outputKind != OdPathKind::kMissing) {
    refuse(outputPath, "the output path names something other than a regular file");
    return InvalidParameter;
  }
  if (odIsSameFile(input, target)) {
    refuse(outputPath, "the output is the input file; it would be overwritten");
    return InvalidParameter;
  }
  // A missing input is the loader's to report, with its reason, as always.
  if (inputKind == OdPathKind::kMissing) return Success;
  try {
    odCheckReplaceable(output);
    // The run's scratch files go to the temporary folder: one that would keep them is refused too.
    odCheckTemporaryFolder(OdStaticRxObject<ExSystemServices>().getTempPath());
  } catch (...) {
    // As the writing step reports a writer failure.
    return reportFailure(std::current_exception(), RcsWriteFailed);
  }
  return Success;
}

// The conversion's stages once its paths are given; result holds what is known so far should one
// of them raise.
void convertPaths(const char* inputPath, const char* outputPath, const ConvertOptions* options,
                  ConvertResult& result) {
  result.code = checkPaths(inputPath, outputPath);
  if (result.code != Success) return;

  ConvertOptions opts;
  if (options != nullptr) opts = *options;
  const bool colour = opts.includeColor != 0;
  const bool intensity = opts.includeIntensity != 0;

  // Loaded once and then only read: the writer's data source shares it.
  auto records = std::make_shared<PtsPointArray>();
  ProgressRange range{opts.progress, opts.userData, 0, kLoadingScale};
  const bool withProgress = opts.progress != nullptr;

  const int32_t loaded = loadLasPoints(inputPath, *records, colour, intensity,
                                       withProgress ? scaleProgress : nullptr,
                                       withProgress ? &range : nullptr);
  if (loaded != Success) {
    result.code = loaded;
    return;
  }

  const auto n = static_cast<uint32_t>(records->size());
  result.pointsRead = n;
  report(opts, kLoadingScale);

  result.code = writeRcsFromPoints(outputPath, std::move(records), colour, intensity);
  if (result.code == Success) {
    result.pointsConverted = n;
    report(opts, 100);
  }
}

// Removes the run's files still there and names those that stay: one that cannot be removed fails
// nothing, the scan is written or the failure said. Should memory run out here, what is left stays
// listed for the scope's end.
void removeTemporaryFiles(OdTempFileScope& temporaryFiles) noexcept {
  try {
    for (const OdString& left : temporaryFiles.removeFiles())
      std::fprintf(stderr, "Warning: the temporary file %s could not be removed\n", left.toUtf8().c_str());
  } catch (...) {
  }
}

}  // namespace

ConvertResult convertLasFile(const char* inputPath, const char* outputPath,
                             const ConvertOptions* options) {
  ConvertResult result;
  if (inputPath == nullptr || inputPath[0] == '\0' || outputPath == nullptr ||
      outputPath[0] == '\0') {
    result.code = InvalidParameter;
    return result;
  }
  // Every temporary file of the run, from the checks' trial files to the writer's, is listed here.
  OdTempFileScope temporaryFiles;
  try {
    convertPaths(inputPath, outputPath, options, result);
  } catch (...) {
    // Memory running out while loading, and a failure no stage foresaw, end with a code too: the
    // loading's until the points are read, the writer's after.
    result.code = reportFailure(std::current_exception(), result.pointsRead == 0 ? LasReadFailed : RcsWriteFailed);
    result.pointsConverted = 0;
  }
  removeTemporaryFiles(temporaryFiles);
  return result;
}

const char* resultCodeName(int32_t code) {
  switch (code) {
    case Success: return "Success";
    case InvalidParameter: return "Invalid parameter";
    case FileNotFound: return "File not found";
    case LasReadFailed: return "LAS read failed";
    case RcsWriteFailed: return "RCS write failed";
    case SdkNotAvailable: return "Kit SDK not available (rebuild with kit support)";
    case SdkInitFailed: return "Kit SDK initialization failed";
    case MemoryAllocationFailed: return "Memory allocation failed";
    default: return "Unknown error";
  }
}

void scaleProgress(void* context, int32_t percent) {
  const auto* range = static_cast<const ProgressRange*>(context);
  // 32-bit product as the progress contract states; percent never exceeds 100.
  int32_t v = static_cast<int32_t>(static_cast<uint32_t>(percent) * static_cast<uint32_t>(range->scale));
  v = v / 100 + range->offset;
  if (v > 100) v = 100;
  range->callback(range->userData, v);
}

}  // namespace veltrax
