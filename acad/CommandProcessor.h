#pragma once
// Runs the commands typed or queued into a document: the host's own commands
// and those applications registered.

class AcApDocument;
class AcEdCommand;

namespace acadhost {

class AcadSession;

class CommandProcessor {
 public:
  explicit CommandProcessor(AcadSession& session) : m_session(session) {}

  // Runs the next command of the document's pending input; false when none is left.
  bool runNext(AcApDocument& document);

 private:
  void runRegistered(const AcEdCommand& command, AcApDocument& document);

  AcadSession& m_session;
};

}  // namespace acadhost
