/*
 * Shared fixture and helpers for the plug-in tests. MoorpinSession loads the plug-in under chosen
 * process arguments, opens a first drawing, writes scan and non-scan files into a scratch folder,
 * and moves the host clock in 500 ms ticks. Its out() and sent() expose the command-line text and
 * the strings queued to documents. A test calls start(), or loads the plug-in itself, before
 * advancing the clock, and TearDown resets the process arguments so the next test does not inherit
 * a /MYRCS switch. The free helpers widen text and count or order expected output.
 */
#pragma once
// A host session with the built ADSKMoorpin.arx loaded, its process
// arguments, a scratch folder for scans and drawings, and the host clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AcApDocument.h"
#include "AcadSession.h"
#include "CommandLine.h"
#include "HostTestSupport.h"
#include "HostText.h"

namespace moorpintest {

// Path of the built plug-in, taken from a build-time macro; the shell and flow tests load and
// unload by this same string.
const std::string kPlugin = VX_MOORPIN_ARX;
// One tick in milliseconds, matching the plug-in's first timer and its poll period; for example,
// 30 ticks make 15000 ms.
constexpr uint64_t kTick = 500;

// The program path always goes first as argv[0], so the plug-in's search for the switch sees the
// same layout a real launch has. The argv entries point into arguments and stay valid only for
// this call.
inline void setProcessArguments(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"C:/Program Files/AutoCAD 2024/acad.exe"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  SetProcessCommandLine(static_cast<int>(argv.size()), argv.data());
}

inline std::wstring wide(const std::string& text) { return acadhost::wideText(text); }

// Each part must appear in text after the one before it.
inline ::testing::AssertionResult appearInOrder(const std::wstring& text,
                                                const std::vector<std::wstring>& parts) {
  // Each search starts after the end of the previous match, so the parts must appear in order and
  // may not overlap.
  size_t from = 0;
  for (const std::wstring& part : parts) {
    const size_t at = text.find(part, from);
    if (at == std::wstring::npos) {
      return ::testing::AssertionFailure()
             << "missing in order: \"" << acadhost::narrowText(part) << "\" in \""
             << acadhost::narrowText(text) << "\"";
    }
    from = at + part.size();
  }
  return ::testing::AssertionSuccess();
}

inline size_t occurrences(const std::wstring& text, const std::wstring& part) {
  size_t count = 0;
  // The next search restarts one character after a match, so overlapping matches all count; for
  // example, "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each test gets a fresh host session, document pointer and scratch folder; document is set by
// start() or by the test itself.
class MoorpinSession : public ::testing::Test {
 protected:
  // Cleared here because the process arguments are global to the process and outlive the fixture.
  void TearDown() override { setProcessArguments({}); }

  // Loads the plug-in with these process arguments and opens the first drawing.
  void start(const std::vector<std::string>& arguments) {
    setProcessArguments(arguments);
    std::wstring error;
    ASSERT_TRUE(session.loadApplication(kPlugin, &error)) << acadhost::narrowText(error);
    document = session.newDocument();
  }

  std::string writeScan(const std::string& name) const {
    const std::string path = folder.file(name);
    // The length is passed explicitly so the embedded zero bytes are written instead of ending the
    // string early.
    hosttest::writeFile(path, std::string("ADOCT\0\0\0\1", 9));
    return path;
  }
  std::string writeNonScan(const std::string& name) const {
    const std::string path = folder.file(name);
    // Content the flow tests use as a file that never yields a point cloud, so polling runs on to
    // its time-out.
    hosttest::writeFile(path, "LASF not a scan");
    return path;
  }
  // Puts a point cloud that names earlier.rcs straight into model space, so a test can tell it
  // apart from one made by attaching the scan.
  void addPointCloud(AcApDocument* to) {
    ASSERT_EQ(to->database()->appendToModelSpace(
                  std::make_unique<AcDbPointCloudEx>(L"earlier.rcs", AcGePoint3d{}, 1.0, 0.0)),
              Acad::eOk);
  }

  // One tick fires the plug-in's first timer, which is armed when the first drawing opens.
  void runFirstTimer() { session.advanceClock(kTick); }
  // Advances the clock by ticks × 500 ms in one step; for example, runPollTicks(29) moves it 14500
  // ms.
  void runPollTicks(int ticks) { session.advanceClock(kTick * static_cast<uint64_t>(ticks)); }

  const std::wstring& out() const { return session.commandLineText(); }
  const std::vector<AcApDocManager::SentString>& sent() {
    return session.documentManager().sentStrings();
  }

  acadhost::AcadSession session;
  hosttest::ScratchFolder folder;
  AcApDocument* document = nullptr;
};

}  // namespace moorpintest
