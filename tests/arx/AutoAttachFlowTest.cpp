// The unattended job: attach after the first drawing, poll model space every
// 500 ms, save beside the scan and quit, or end AutoCAD with -1001 or -1002.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "MoorpinSession.h"

namespace {

using moorpintest::appearInOrder;
using moorpintest::MoorpinSession;
using moorpintest::occurrences;
using moorpintest::wide;

// 30 ticks of 500 ms make the 15 seconds named in the time-out message.
constexpr int kTimeoutTicks = 30;

// Builds the expected queued text in the same layout AttachCommandTextTest checks, so a change to
// that layout must be made here too.
std::wstring attachText(const std::string& path) {
  return L"-POINTCLOUDATTACH\n\"" + wide(path) + L"\"\n0,0,0\n1\n0\n";
}

class AutoAttach : public MoorpinSession {
 protected:
  // Each queued string must target the test's document, without activating it, without wrapping up
  // an inactive document, and with echo on. The ASSERT guards the index before it is used.
  void expectQueued(size_t index, const std::wstring& text) {
    ASSERT_GT(sent().size(), index);
    EXPECT_EQ(sent()[index].text, text);
    EXPECT_EQ(sent()[index].document, document);
    EXPECT_FALSE(sent()[index].activate);
    EXPECT_FALSE(sent()[index].wrapUpInactiveDoc);
    EXPECT_TRUE(sent()[index].echo);
  }
  // A run that times out or fails must end by termination, unlike the quit path, where
  // wasTerminated stays false.
  void expectEndedWith(int exitCode) {
    EXPECT_TRUE(session.hasEnded());
    EXPECT_TRUE(session.wasTerminated());
    EXPECT_EQ(session.exitCode(), exitCode);
  }
  // After any flow, nothing may be left open in the database, and every lock must be released with
  // no extra unlocks.
  void expectCleanDocument() {
    EXPECT_EQ(document->database()->openObjectCount(), 0);
    EXPECT_EQ(document->lockDepth(), 0);
    EXPECT_EQ(document->unmatchedUnlocks(), 0);
  }
};

// The first timer queues the attach but the session keeps running. The first poll tick then finds
// the attached cloud, saves site.dwg in AC1024 format beside the scan, queues "_QUIT\nY\n" as the
// second string, and ends with code 0 without termination and with no timers left.
TEST_F(AutoAttach, attaches_the_scan_saves_the_drawing_beside_it_and_quits) {
  const std::string scan = writeScan("site.rcs");
  start({"/nologo", "/myrcs", scan});
  runFirstTimer();
  EXPECT_TRUE(appearInOrder(out(), {L"\nARX插件初始化完成\n", L"\n定时器触发自动附着\n",
                                    L"rcs path: " + wide(scan), L"\n附着完成: " + wide(scan),
                                    L"\nPoint cloud attached: " + wide(scan)}));
  expectQueued(0, attachText(scan));
  EXPECT_FALSE(session.hasEnded());

  runPollTicks(1);
  const std::string drawing = folder.file("site.dwg");
  EXPECT_TRUE(appearInOrder(out(), {L"\n点云已成功附着", L"\n✓ 数据库保存成功 (2010格式): " + wide(drawing)}));
  EXPECT_EQ(hosttest::readFile(drawing), "ACADHOST DRAWING\nformat AC1024\nentity AcDbPointCloudEx 0,0,0 1 0 " +
                                             scan + "\nend\n");
  ASSERT_EQ(sent().size(), 2u);
  expectQueued(1, L"_QUIT\nY\n");
  EXPECT_TRUE(session.hasEnded());
  EXPECT_FALSE(session.wasTerminated());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_FALSE(document->database()->isModified());  // the attach's change was popped, so quit asks nothing
  EXPECT_EQ(session.timers().pendingCount(), 0u);
  expectCleanDocument();
}

// After 29 poll ticks nothing has ended and no time-out text is shown. The 30th tick ends with
// -1001, prints the message once and writes no drawing.
TEST_F(AutoAttach, without_a_point_cloud_by_the_30th_tick_autocad_ends_with_minus_1001) {
  start({"/MYRCS", writeNonScan("site.rcs")});
  runFirstTimer();
  runPollTicks(kTimeoutTicks - 1);
  EXPECT_FALSE(session.hasEnded());
  EXPECT_EQ(out().find(L"附着超时"), std::wstring::npos);
  runPollTicks(1);
  expectEndedWith(-1001);
  EXPECT_EQ(occurrences(out(), L"\n✗ 附着超时 (已等待 15 秒)"), 1u);
  EXPECT_FALSE(hosttest::fileExists(folder.file("site.dwg")));
  EXPECT_EQ(session.timers().pendingCount(), 0u);
  expectCleanDocument();
}

// A cloud added after 20 idle ticks is saved on tick 21, and the run ends with code 0.
TEST_F(AutoAttach, a_point_cloud_appearing_later_is_saved_on_the_next_tick) {
  start({"/MYRCS", writeNonScan("site.rcs")});
  runFirstTimer();
  runPollTicks(20);
  addPointCloud(document);
  runPollTicks(1);
  EXPECT_TRUE(session.hasEnded());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_TRUE(hosttest::fileExists(folder.file("site.dwg")));
}

// A cloud already in model space is saved at the first poll tick even though the file is no scan;
// the drawing names earlier.rcs because it reflects model space, not the switch path.
TEST_F(AutoAttach, a_drawing_already_holding_a_point_cloud_is_saved_at_the_first_tick) {
  start({"/MYRCS", writeNonScan("site.rcs")});
  addPointCloud(document);
  runFirstTimer();
  runPollTicks(1);
  EXPECT_TRUE(session.hasEnded());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(hosttest::readFile(folder.file("site.dwg")),
            "ACADHOST DRAWING\nformat AC1024\nentity AcDbPointCloudEx 0,0,0 1 0 earlier.rcs\nend\n");
}

// The folder does not exist, so saving fails with eFileAccessErr. The run ends with -1002, and
// only the attach was queued, no quit.
TEST_F(AutoAttach, a_failed_save_prints_its_status_and_ends_autocad_with_minus_1002) {
  start({"/MYRCS", folder.file("no such folder/site.rcs")});
  addPointCloud(document);
  runFirstTimer();
  runPollTicks(1);
  expectEndedWith(-1002);
  EXPECT_TRUE(appearInOrder(out(), {L"\n点云已成功附着",
                                    L"\n✗ 数据库保存失败，错误码: " + std::to_wstring(Acad::eFileAccessErr)}));
  EXPECT_EQ(sent().size(), 1u);  // the attach only, no quit
  expectCleanDocument();
}

// When locking fails, no attach is queued and the completion text still follows the failure. At
// the first tick the run ends with -1002 without any save attempt, even though model space holds a
// cloud.
TEST_F(AutoAttach, a_document_that_cannot_be_locked_gets_no_attach_and_no_save) {
  const std::string scan = writeScan("site.rcs");
  start({"/MYRCS", scan});
  addPointCloud(document);
  document->refuseLocks(true);
  runFirstTimer();
  EXPECT_TRUE(appearInOrder(out(), {L"rcs path: " + wide(scan), L"\n点云附着失败，无法锁定当前文档",
                                    L"\n附着完成: " + wide(scan)}));
  EXPECT_TRUE(sent().empty());
  runPollTicks(1);
  expectEndedWith(-1002);
  EXPECT_EQ(out().find(L"数据库保存"), std::wstring::npos);
  expectCleanDocument();
}

// The observer clears the current document right after the save, so no quit can be queued. Another
// 100 ticks leave the session open with no timer pending, showing that polling stopped after the
// save.
TEST_F(AutoAttach, with_no_current_document_after_the_save_nothing_is_queued_and_autocad_stays_open) {
  const std::string scan = writeScan("site.rcs");
  start({"/MYRCS", scan});
  session.setSaveObserver([&](AcDbDatabase&, const std::wstring&, Acad::ErrorStatus) {
    session.setCurrentDocument(nullptr);
  });
  runFirstTimer();
  runPollTicks(1);
  EXPECT_TRUE(hosttest::fileExists(folder.file("site.dwg")));
  EXPECT_EQ(sent().size(), 1u);
  runPollTicks(100);
  EXPECT_FALSE(session.hasEnded());
  EXPECT_EQ(session.timers().pendingCount(), 0u);
  expectCleanDocument();
}

// With no document, the check prints its message once before the trigger text and queues nothing.
// Over the 30 poll ticks the count expected in total is 1 + 29 = 30 before the run ends with
// -1001.
TEST_F(AutoAttach, with_no_current_document_at_the_first_timer_polling_still_runs_to_the_time_out) {
  const std::string scan = writeScan("site.rcs");
  start({"/MYRCS", scan});
  session.setCurrentDocument(nullptr);
  runFirstTimer();
  EXPECT_EQ(out(), L"\nARX插件初始化完成\n" L"\n无法获取数据库" L"\n定时器触发自动附着\n" L"rcs path: " + wide(scan) +
                       L"\n错误: 没有活动文档\n");
  EXPECT_TRUE(sent().empty());
  runPollTicks(kTimeoutTicks);
  expectEndedWith(-1001);
  EXPECT_EQ(occurrences(out(), L"\n无法获取数据库"), 1u + (kTimeoutTicks - 1));
}

// Only the argument after the first /MYRCS is attached; the later switch is ignored.
TEST_F(AutoAttach, the_path_after_the_first_switch_is_attached) {
  const std::string first = writeScan("first.rcs");
  start({"/MYRCS", first, "/MYRCS", writeScan("second.rcs")});
  runFirstTimer();
  expectQueued(0, attachText(first));
}

// Typing the command by hand queues the same attach text and prints the attached message. It shows
// no timer trigger text and leaves the pending timer count unchanged.
TEST_F(AutoAttach, typed_by_hand_attach_rcs_queues_the_attach_and_arms_no_timer) {
  const std::string scan = writeScan("site.rcs");
  start({"/MYRCS", scan});
  const size_t timers = session.timers().pendingCount();
  session.typeInput(L"AttachRcs\n");
  session.runPendingInput();
  expectQueued(0, attachText(scan));
  EXPECT_NE(out().find(L"\nPoint cloud attached: " + wide(scan)), std::wstring::npos);
  EXPECT_EQ(out().find(L"定时器触发自动附着"), std::wstring::npos);
  EXPECT_EQ(session.timers().pendingCount(), timers);
  expectCleanDocument();
}

// The first run saves and stays open because the document is cleared. The scan is then overwritten
// with non-scan content and the plug-in is initialised again with a new drawing. It must still run
// all 30 ticks before -1001, so the tick count starts over.
TEST_F(AutoAttach, a_second_run_in_the_same_process_gets_the_full_time_out) {
  const std::string scan = writeScan("site.rcs");
  start({"/MYRCS", scan});
  session.setSaveObserver([&](AcDbDatabase&, const std::wstring&, Acad::ErrorStatus) {
    session.setCurrentDocument(nullptr);
  });
  runFirstTimer();
  runPollTicks(1);  // saved on the first tick; AutoCAD stays open
  ASSERT_FALSE(session.hasEnded());
  session.setSaveObserver(nullptr);
  hosttest::writeFile(scan, "no longer a scan");
  session.sendAppMessage(moorpintest::kPlugin, AcRx::kInitAppMsg);
  document = session.newDocument();
  runFirstTimer();
  runPollTicks(kTimeoutTicks - 1);
  EXPECT_FALSE(session.hasEnded());
  runPollTicks(1);
  expectEndedWith(-1001);
}

struct NoSwitchCase {
  const char* name;
  std::vector<std::string> arguments;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const NoSwitchCase& c, std::ostream* os) { *os << c.name; }

class WithoutScanPath : public AutoAttach, public ::testing::WithParamInterface<NoSwitchCase> {};

// The missing switch is reported after the trigger text, no path is printed, nothing is queued,
// and 30 ticks end with -1001.
TEST_P(WithoutScanPath, the_missing_switch_is_reported_and_polling_times_out) {
  start(GetParam().arguments);
  runFirstTimer();
  EXPECT_TRUE(appearInOrder(out(), {L"\n定时器触发自动附着\n", L"\n错误：启动参数缺失 /MYRCS"}));
  EXPECT_EQ(out().find(L"rcs path: "), std::wstring::npos);
  EXPECT_TRUE(sent().empty());
  runPollTicks(kTimeoutTicks);
  expectEndedWith(-1001);
}

// With no path there is nowhere to save, so a cloud already present ends the run with -1002 at the
// first tick and no save text.
TEST_P(WithoutScanPath, a_point_cloud_already_there_is_not_saved_anywhere) {
  start(GetParam().arguments);
  addPointCloud(document);
  runFirstTimer();
  runPollTicks(1);
  expectEndedWith(-1002);
  EXPECT_EQ(out().find(L"数据库保存"), std::wstring::npos);
}

// No arguments, the switch as the last argument, and a misspelt switch; the lambda turns each case
// name into the test name.
INSTANTIATE_TEST_SUITE_P(Arguments, WithoutScanPath,
                         ::testing::Values(NoSwitchCase{"none", {}},
                                           NoSwitchCase{"switch_last", {"/nologo", "/MYRCS"}},
                                           NoSwitchCase{"switch_misspelt", {"/MYRCSS", "a.rcs"}}),
                         [](const auto& info) { return std::string(info.param.name); });

class UnsafeScanPath : public AutoAttach, public ::testing::WithParamInterface<std::string> {};

// The unsafe path is still printed, followed by the error and then the completion text. Nothing is
// queued and the session stays open.
TEST_P(UnsafeScanPath, is_printed_but_never_queued_as_commands) {
  start({"/MYRCS", GetParam()});
  runFirstTimer();
  EXPECT_TRUE(appearInOrder(out(), {L"rcs path: " + wide(GetParam()), L"\n错误：RCS 路径无法放入附着命令",
                                    L"\n附着完成: " + wide(GetParam())}));
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(session.hasEnded());
  expectCleanDocument();
}

// A quote followed by quit commands, a lone quote, a carriage return, and empty text.
INSTANTIATE_TEST_SUITE_P(Injection, UnsafeScanPath,
                         ::testing::Values(std::string("/tmp/a.rcs\"\n_QUIT\nY\n"),
                                           std::string("/tmp/a\".rcs"), std::string("/tmp/a\rb.rcs"),
                                           std::string("")));

// The locale is put back before the expectations, so failing checks do not leave it changed. If
// the ASSERT fails, setlocale has already left LC_CTYPE as it was.
TEST_F(AutoAttach, a_path_outside_ascii_is_attached_and_saved_intact_under_a_utf8_locale) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::string scan = writeScan("场地 一.rcs");
  start({"/MYRCS", scan});
  runFirstTimer();
  runPollTicks(1);
  std::setlocale(LC_CTYPE, previous.c_str());
  EXPECT_TRUE(appearInOrder(out(), {L"rcs path: " + wide(scan), L"\n附着完成: " + wide(scan),
                                    L"\n✓ 数据库保存成功 (2010格式): " + wide(folder.file("场地 一.dwg"))}));
  expectQueued(0, attachText(scan));
  EXPECT_EQ(session.exitCode(), 0);
}

}  // namespace
