/*
 * Runs one simulated host session, reachable through a file-wide pointer that the ObjectARX
 * functions read. Loading and unloading applications, opening and closing documents, and shutdown
 * all send application messages through the loader. During those messages each affected document
 * is made current, so handlers see it. Typed input, LISP invocations and timers drive the command
 * processor, and quit or terminate set the flags that stop those loops.
 */
#include "AcadSession.h"

#include <cwctype>
#include <limits>
#include <stdexcept>

#include "HostText.h"

namespace acadhost {

namespace {

// The one live session; the constructor sets it and the destructor clears it.
AcadSession* g_current = nullptr;

std::wstring upperCase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

}  // namespace

AcadSession::AcadSession() {
  // Checked before anything is registered, so a refused second session leaves the running one
  // untouched.
  if (g_current != nullptr) throw std::logic_error("another AcadSession is already running");
  g_current = this;
  // The registry borrows the loader and command stack, which are members and live exactly as long
  // as the session.
  m_registry.atPut(ACRX_DYNAMIC_LINKER, &m_loader);
  m_registry.atPut(ACRX_COMMAND_DOCK, &m_commands);
}

AcadSession::~AcadSession() {
  if (!m_terminated) closeAll();
  // A terminated process runs no DLL detach code.
  for (LoadedApplication* app : m_loader.applications()) m_loader.release(app, !m_terminated);
  g_current = nullptr;
}

AcadSession* AcadSession::current() { return g_current; }

template <class F>
void AcadSession::withCurrentDocument(AcApDocument* document, F&& run) {
  AcApDocument* const previous = m_documents.curDocument();
  m_documents.setCurDocument(document);
  run();
  // run may close documents, so the earlier current document is restored only if the manager still
  // owns it; otherwise the MDI-active one becomes current.
  m_documents.setCurDocument(m_documents.owns(previous) ? previous : m_documents.mdiActiveDocument());
}

bool AcadSession::loadApplication(const std::string& path, std::wstring* error) {
  std::wstring reason;
  LoadedApplication* const app = m_loader.load(path, reason);
  // A failed load leaves app null and the loader's reason. An initialise message that does not
  // return kRetOK unloads the application again, running its DLL detach.
  if (app != nullptr && m_loader.send(*app, AcRx::kInitAppMsg) != AcRx::kRetOK) {
    reason = wideText(path) + L" failed to initialise";
    m_loader.release(app, true);
  } else if (app != nullptr) {
    // Each open document is made current in turn for its load-drawing message.
    for (AcApDocument* document : m_documents.documents()) {
      withCurrentDocument(document, [&] { m_loader.send(*app, AcRx::kLoadDwgMsg); });
    }
    return true;
  }
  if (error != nullptr) *error = reason;
  return false;
}

bool AcadSession::unloadApplication(const std::string& path) {
  LoadedApplication* const app = m_loader.find(path);
  if (app == nullptr || !app->unlocked) return false;
  // The order is: unload-drawing for each document, then unload-application, then the
  // application's LISP functions are dropped before its library is closed.
  for (AcApDocument* document : m_documents.documents()) {
    withCurrentDocument(document, [&] { m_loader.send(*app, AcRx::kUnloadDwgMsg); });
  }
  m_loader.send(*app, AcRx::kUnloadAppMsg);
  forgetLispFunctions(*app);
  m_loader.release(app, true);
  return true;
}

LoadedApplication* AcadSession::application(const std::string& path) const {
  return m_loader.find(path);
}

AcRx::AppRetCode AcadSession::sendAppMessage(const std::string& path, int code) {
  LoadedApplication* const app = m_loader.find(path);
  // An unknown path yields kRetError and sends nothing.
  return app != nullptr ? m_loader.send(*app, static_cast<AcRx::AppMsgCode>(code)) : AcRx::kRetError;
}

void AcadSession::sendToAll(AcRx::AppMsgCode code) {
  for (LoadedApplication* app : m_loader.applications()) m_loader.send(*app, code);
}

void AcadSession::forgetLispFunctions(const LoadedApplication& app) {
  for (AcApDocument* document : m_documents.documents()) {
    auto& functions = document->lispFunctions();
    for (auto it = functions.begin(); it != functions.end();) {
      // erase returns the following iterator, so entries owned by this application are dropped
      // without invalidating the walk.
      it = it->second.appId == &app ? functions.erase(it) : std::next(it);
    }
  }
}

AcApDocument* AcadSession::newDocument() {
  // The counter only grows: the first call names Drawing1.dwg and the second Drawing2.dwg, even if
  // the first was already closed.
  const std::wstring name = L"Drawing" + std::to_wstring(++m_documentNumber) + L".dwg";
  AcApDocument* const document = m_documents.addDocument(
      std::make_unique<AcApDocument>(name, std::make_unique<AcDbDatabase>()));
  m_documents.activateDocument(document);
  sendToAll(AcRx::kLoadDwgMsg);
  return document;
}

void AcadSession::closeDocument(AcApDocument* document) {
  // Documents the manager does not own, null included, are ignored.
  if (!m_documents.owns(document)) return;
  withCurrentDocument(document, [&] { sendToAll(AcRx::kUnloadDwgMsg); });
  m_documents.removeDocument(document);
}

void AcadSession::setCurrentDocument(AcApDocument* document) { m_documents.setCurDocument(document); }

void AcadSession::setPickFirst(const std::vector<AcDbObjectId>& ids) {
  if (AcApDocument* const document = m_documents.curDocument()) document->pickFirst() = ids;
}

void AcadSession::closeAll() {
  for (AcApDocument* document : m_documents.documents()) closeDocument(document);
  // This is a copy, because release erases from the loader's list. Applications unload newest
  // first, after every document is closed.
  const std::vector<LoadedApplication*> apps = m_loader.applications();
  for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
    m_loader.send(**it, AcRx::kUnloadAppMsg);
    m_loader.release(*it, true);
  }
}

void AcadSession::typeInput(const std::wstring& text) {
  if (AcApDocument* const document = m_documents.curDocument()) {
    // Input is only queued and marked for echo here; runPendingInput consumes it.
    document->pendingInput() += text;
    document->setEchoInput(true);
  }
}

void AcadSession::runPendingInput() {
  while (!m_ended) {
    // The current document is read again on each pass, because a command may switch documents.
    AcApDocument* const document = m_documents.curDocument();
    if (document == nullptr || !m_processor.runNext(*document)) return;
  }
}

std::optional<int> AcadSession::invokeLispFunction(const std::wstring& name) {
  AcApDocument* const document = m_documents.curDocument();
  if (document == nullptr) return std::nullopt;
  const auto& functions = document->lispFunctions();
  // Names are stored uppercase, so lookup ignores case.
  const auto it = functions.find(upperCase(name));
  if (it == functions.end()) return std::nullopt;
  LoadedApplication* const app = m_loader.findById(it->second.appId);
  if (app == nullptr) return std::nullopt;
  // A handler registered with acedRegFunc is called directly. Otherwise the application gets
  // kInvkSubrMsg, and its return code becomes the result.
  const auto handler = app->registeredFunctions.find(it->second.index);
  if (handler != app->registeredFunctions.end()) return handler->second();
  return invokeFunctionCode(app->path, it->second.index);
}

AcRx::AppRetCode AcadSession::invokeFunctionCode(const std::string& path, int code) {
  // acedGetFunCode sees this code only while the message is handled; afterwards it reads -1 again.
  m_functionCode = code;
  const AcRx::AppRetCode status = sendAppMessage(path, AcRx::kInvkSubrMsg);
  m_functionCode = -1;
  return status;
}

void AcadSession::advanceClock(uint64_t milliseconds) {
  // The target is fixed before anything runs. From clock 1000, advancing 500 dispatches the timers
  // due up to 1500 and runs queued input after each. It then sets the clock to 1500, unless the
  // session ended on the way.
  const uint64_t target = m_timers.now() + milliseconds;
  runPendingInput();
  while (!m_ended && m_timers.dispatchNextDue(target)) runPendingInput();
  if (!m_ended) m_timers.advanceTo(target);
}

AcadSession::LoopOutcome AcadSession::runMessageLoop() {
  for (;;) {
    runPendingInput();
    if (m_ended) return LoopOutcome::Ended;
    // With no upper bound, the clock moves straight to the next timer. When no timer is left, the
    // session is idle.
    if (!m_timers.dispatchNextDue(std::numeric_limits<uint64_t>::max())) return LoopOutcome::Idle;
  }
}

void AcadSession::quit() {
  // Only the first way of ending counts; a later quit or terminate changes nothing.
  if (m_ended) return;
  m_ended = true;
  m_exitCode = 0;
}

void AcadSession::terminate(int exitCode) {
  if (m_ended) return;
  m_ended = true;
  // Marks the process as killed, so the destructor sends no unload messages and runs no DLL
  // detach.
  m_terminated = true;
  m_exitCode = exitCode;
}

void AcadSession::print(const std::wstring& text) {
  // The window keeps all text printed so far; the sink, when set, receives each piece as it is
  // printed.
  m_commandLine += text;
  if (m_sink) m_sink(text);
}

void AcadSession::databaseSaved(AcDbDatabase& database, const std::wstring& path,
                                Acad::ErrorStatus status) {
  // Called after a database save so an observer, when set, learns the path and status.
  if (m_saveObserver) m_saveObserver(database, path, status);
}

}  // namespace acadhost
