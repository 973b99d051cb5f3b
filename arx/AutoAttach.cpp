/*
 * Drives an unattended point-cloud attach with two timers and file-scope state. A one-shot first
 * timer pushes the document's modified flag, queues the attach command for the path from the
 * command line, and starts a poll timer. Each poll tick checks model space for a point cloud; on
 * success it saves the drawing beside the scan and queues the quit command. A time-out or a failed
 * save ends the process with a negative exit code. rcsPath is set by AttachRcs and read by
 * SaveDrawingBesideRcs, so the save depends on an earlier attach in the same process.
 */
#include "AutoAttach.h"

#include <cstdint>
#include <optional>
#include <string>

#include "AcApDocument.h"
#include "AcedFunctions.h"
#include "AttachCommandText.h"
#include "DrawingPath.h"
#include "ModelSpaceCheck.h"
#include "RcsLaunchSwitch.h"

namespace {

constexpr UINT kTimerPeriodMs = 500;
// At one tick per 500 ms, 30 ticks give a 15-second wait.
constexpr int32_t kPollTimeoutTicks = 30;
constexpr int kExitNoPointCloud = -1001;
constexpr int kExitSaveFailed = -1002;
// The Y answers the discard prompt, which quit shows only for a modified drawing.
constexpr const ACHAR* kQuitCommand = L"_QUIT\nY\n";

std::wstring rcsPath;
int32_t attachPollTicks = 0;
// Zero means no timer is running; SetTimer also returns 0 on failure.
UINT_PTR firstTimerId = 0;
UINT_PTR pollTimerId = 0;

AcApDocument* CurrentDocument() {
  AcApDocManager* const manager = acDocManagerPtr();
  return manager != nullptr ? manager->curDocument() : nullptr;
}

void EndAutoCad(int exitCode) { TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode)); }

void KillTimerOnce(UINT_PTR& timerId) {
  // The id is reset even if the kill fails, so the timer is never killed twice.
  if (timerId != 0) KillTimer(nullptr, timerId);
  timerId = 0;
}

// Queues the attach command when the document can be locked.
void QueueAttachCommand(AcApDocument* document, const std::string& ansiPath) {
  AcApDocManager* const manager = acDocManagerPtr();
  // The write lock is held only while the command is queued and is released right after.
  if (manager->lockDocument(document, AcAp::kWrite, nullptr, nullptr, true) != Acad::eOk) {
    acutPrintf(L"\n点云附着失败，无法锁定当前文档");
    return;  // no unlock: nothing was locked
  }
  const std::optional<std::wstring> command = AttachCommandText(ansiPath);
  if (command) {
    manager->sendStringToExecute(document, command->c_str(), false, false, true);
  } else {
    acutPrintf(L"\n错误：RCS 路径无法放入附着命令");
  }
  manager->unlockDocument(document);
}

void QuitAfterSave() {
  AcApDocument* const document = CurrentDocument();
  if (document == nullptr) return;  // AutoCAD stays open
  // Pairs with the pushDbmod made when the first timer fired.
  document->popDbmod();
  acDocManagerPtr()->sendStringToExecute(document, kQuitCommand, false, false, true);
}

}  // namespace

void AttachRcs() {
  const std::optional<std::wstring> path = RcsPathFromCommandLine();
  if (!path) {
    acutPrintf(L"\n错误：启动参数缺失 /MYRCS");
    return;
  }
  acutPrintf(L"rcs path: %s", path->c_str());
  // Kept in file scope for SaveDrawingBesideRcs.
  rcsPath = *path;
  // A path that cannot be converted becomes empty, and AttachCommandText rejects it.
  const std::string ansiPath = AnsiText(*path);
  AcApDocument* const document = CurrentDocument();
  if (document == nullptr) {
    acutPrintf(L"\n错误: 没有活动文档\n");
    return;
  }
  acDocManagerPtr()->activateDocument(document, false);
  QueueAttachCommand(document, ansiPath);
  acutPrintf(L"\n附着完成: %s", path->c_str());
}

void ArmAutoAttachTimer() {
  KillTimerOnce(firstTimerId);  // a new initialisation restarts the wait rather than adding a second job
  firstTimerId = SetTimer(nullptr, 0, kTimerPeriodMs, OnAutoAttachTimer);
}

void StopAutoAttachTimers() {
  KillTimerOnce(firstTimerId);
  KillTimerOnce(pollTimerId);
}

void CALLBACK OnAutoAttachTimer(HWND, UINT, UINT_PTR timerId, DWORD) {
  // The first timer is one-shot, so it is killed when it first fires.
  KillTimer(nullptr, timerId);
  firstTimerId = 0;
  if (AcApDocument* const document = CurrentDocument()) document->pushDbmod();
  ModelSpaceHasPointCloud();  // only its failure messages matter here
  acutPrintf(L"\n定时器触发自动附着\n");
  AttachRcs();
  // Each run gets the full time-out, also a second run in the same process.
  attachPollTicks = 0;
  pollTimerId = SetTimer(nullptr, 0, kTimerPeriodMs, OnAttachPollTimer);
}

void CALLBACK OnAttachPollTimer(HWND, UINT, UINT_PTR timerId, DWORD) {
  ++attachPollTicks;
  // E.g. on the 30th tick the message reports 30 / 2 = 15 seconds.
  if (attachPollTicks >= kPollTimeoutTicks) {
    KillTimer(nullptr, timerId);
    pollTimerId = 0;
    acutPrintf(L"\n✗ 附着超时 (已等待 %d 秒)", attachPollTicks / 2);
    EndAutoCad(kExitNoPointCloud);
    return;
  }
  // With no point cloud yet, the timer stays armed for the next tick.
  if (!ModelSpaceHasPointCloud()) return;
  KillTimer(nullptr, timerId);
  pollTimerId = 0;
  acutPrintf(L"\n点云已成功附着");
  // A failed save ends the process instead of queuing quit.
  if (!SaveDrawingBesideRcs()) {
    EndAutoCad(kExitSaveFailed);
    return;
  }
  QuitAfterSave();
}

bool SaveDrawingBesideRcs() {
  const std::optional<std::wstring> drawingPath = DrawingPathBesideRcs(rcsPath);
  AcApDocManager* const manager = acDocManagerPtr();
  AcApDocument* const document = CurrentDocument();
  // These checks return before locking, so no unlock is needed.
  if (!drawingPath || document == nullptr) return false;
  if (manager->lockDocument(document, AcAp::kWrite, nullptr, nullptr, true) != Acad::eOk) return false;
  bool saved = false;
  if (AcDbDatabase* const database = document->database()) {
    // The drawing is saved in 2010 format, which the host writes with the tag AC1024.
    const Acad::ErrorStatus es = database->saveAs(drawingPath->c_str(), false, AcDb::kDHL_2010, nullptr);
    if (es == Acad::eOk) {
      acutPrintf(L"\n✓ 数据库保存成功 (2010格式): %s", drawingPath->c_str());
      saved = true;
    } else {
      acutPrintf(L"\n✗ 数据库保存失败，错误码: %d", static_cast<int>(es));
    }
  }
  // The unlock runs whatever the save result; a document with no database returns false.
  manager->unlockDocument(document);
  return saved;
}
