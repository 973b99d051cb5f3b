#pragma once
// The simulated AutoCAD process: the applications loaded into it, its
// documents, the command line, the input queued to documents, the thread
// timers of its main thread and how the session ends. One session runs at a
// time; the ObjectARX and Windows calls of the host act on it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AcApDocument.h"
#include "AcEdCommandStack.h"
#include "AcRxDictionary.h"
#include "ArxLoader.h"
#include "CommandProcessor.h"
#include "SelectionSets.h"
#include "ThreadTimers.h"

namespace acadhost {

class AcadSession {
 public:
  enum class LoopOutcome {
    Ended,  // by the quit command or by ending the process
    Idle,   // nothing queued and no timer left: nothing would ever happen again
  };

  using OutputSink = std::function<void(const std::wstring& text)>;
  using SaveObserver =
      std::function<void(AcDbDatabase& database, const std::wstring& path, Acad::ErrorStatus status)>;

  // Throws std::logic_error when another session is running.
  AcadSession();
  // Ends the session: documents are closed and applications unloaded with
  // their messages, unless the process was terminated.
  ~AcadSession();
  AcadSession(const AcadSession&) = delete;
  AcadSession& operator=(const AcadSession&) = delete;

  static AcadSession* current();

  // Applications. Loading sends the initialise message, then a load-drawing
  // message for every open document.
  bool loadApplication(const std::string& path, std::wstring* error = nullptr);
  // Refused (false) while the application has not unlocked itself.
  bool unloadApplication(const std::string& path);
  LoadedApplication* application(const std::string& path) const;
  AcRx::AppRetCode sendAppMessage(const std::string& path, int code);

  // Documents. A new document becomes current and every application gets a
  // load-drawing message for it.
  AcApDocument* newDocument();
  void closeDocument(AcApDocument* document);
  void setCurrentDocument(AcApDocument* document);
  AcApDocManager& documentManager() { return m_documents; }
  void setPickFirst(const std::vector<AcDbObjectId>& ids);

  // Input as if typed at the command line of the current document.
  void typeInput(const std::wstring& text);
  // Runs the current document's queued input until it is used up or the session ends.
  void runPendingInput();
  // Calls a LISP function defined in the current document; nullopt when there is none.
  std::optional<int> invokeLispFunction(const std::wstring& name);
  // Sends the LISP invocation message to an application with this function code.
  AcRx::AppRetCode invokeFunctionCode(const std::string& path, int code);
  int functionCode() const { return m_functionCode; }

  // Time. Advancing runs every timer falling due on the way, with queued
  // input run after each; the loop runs until the session ends or idles,
  // moving the clock straight to the next timer.
  void advanceClock(uint64_t milliseconds);
  LoopOutcome runMessageLoop();
  ThreadTimers& timers() { return m_timers; }

  // How the session ended.
  bool hasEnded() const { return m_ended; }
  bool wasTerminated() const { return m_terminated; }
  int exitCode() const { return m_exitCode; }
  void quit();
  void terminate(int exitCode);

  // The command-line window.
  void print(const std::wstring& text);
  const std::wstring& commandLineText() const { return m_commandLine; }
  void setOutputSink(OutputSink sink) { m_sink = std::move(sink); }

  void setSaveObserver(SaveObserver observer) { m_saveObserver = std::move(observer); }
  void databaseSaved(AcDbDatabase& database, const std::wstring& path, Acad::ErrorStatus status);

  // What the ObjectARX calls act on.
  AcRxDictionary& registry() { return m_registry; }
  AcEdCommandStack& commandStack() { return m_commands; }
  AcDbHostApplicationServices& services() { return m_services; }
  ArxLoader& loader() { return m_loader; }
  SelectionSets& selectionSets() { return m_selections; }

 private:
  template <class F>
  void withCurrentDocument(AcApDocument* document, F&& run);
  void sendToAll(AcRx::AppMsgCode code);
  void forgetLispFunctions(const LoadedApplication& app);
  void closeAll();

  AcRxDictionary m_registry;
  AcEdCommandStack m_commands;
  AcDbHostApplicationServices m_services;
  AcApDocManager m_documents;
  ArxLoader m_loader;
  SelectionSets m_selections;
  ThreadTimers m_timers;
  CommandProcessor m_processor{*this};
  std::wstring m_commandLine;
  OutputSink m_sink;
  SaveObserver m_saveObserver;
  int m_documentNumber = 0;
  int m_functionCode = -1;
  bool m_ended = false;
  bool m_terminated = false;
  int m_exitCode = 0;
};

}  // namespace acadhost
