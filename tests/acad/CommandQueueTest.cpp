// Input queued to a document runs as typed commands: the host's point-cloud
// attach and quit commands and the commands applications registered.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AcApDocument.h"
#include "AcadSession.h"
#include "HostTestSupport.h"
#include "HostText.h"

namespace {

using acadhost::AcadSession;
using hosttest::ScratchFolder;

// Collects the point-cloud entities among model space's entities; cast yields null for any other
// kind, so a drawing with no clouds gives an empty vector.
std::vector<const AcDbPointCloudEx*> pointClouds(const AcDbDatabase& database) {
  std::vector<const AcDbPointCloudEx*> clouds;
  for (const AcDbEntity* e : database.modelSpaceEntities()) {
    if (const AcDbPointCloudEx* cloud = AcDbPointCloudEx::cast(e)) clouds.push_back(cloud);
  }
  return clouds;
}

// Each test gets a session with one new document and a scratch folder; send both queues text and
// runs it, so assertions after send see the commands' effects.
class CommandQueue : public ::testing::Test {
 protected:
  void SetUp() override { document = session.newDocument(); }

  void send(const std::wstring& text) {
    // As the sent_strings test shows, the three flags are activate, wrapUpInactiveDoc and echo, so
    // the text is echoed to the command line without activating the document.
    acDocManagerPtr()->sendStringToExecute(document, text.c_str(), false, false, true);
    // Queueing alone runs nothing; runPendingInput executes the queued commands now, so the
    // command line and database already show their results when send returns.
    session.runPendingInput();
  }
  // Answers every prompt of the command-line attach in turn: the quoted path, insertion point
  // 0,0,0, scale 1 and rotation 0, each submitted by its newline; the quotes keep a path with
  // blanks as one answer.
  std::wstring attachText(const std::string& path) {
    return L"-POINTCLOUDATTACH\n\"" + acadhost::wideText(path) + L"\"\n0,0,0\n1\n0\n";
  }
  const std::wstring& commandLine() const { return session.commandLineText(); }

  AcadSession session;
  AcApDocument* document = nullptr;
  ScratchFolder folder;
};

// One attach case: nullopt content means no file is written at all, while an empty string writes a
// zero-length file; attached is the expected outcome.
struct ScanCase {
  const char* name;
  std::optional<std::string> content;  // nullopt: no file
  bool attached;
};

// Lets gtest show a failing case by its name instead of dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class PointCloudAttach : public CommandQueue, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(PointCloudAttach, attaches_only_a_file_that_starts_like_an_rcs_scan) {
  const std::string path = folder.file("scan.rcs");
  // The missing case writes nothing, so the path names no file.
  if (GetParam().content) hosttest::writeFile(path, *GetParam().content);
  send(attachText(path));
  const auto clouds = pointClouds(*document->database());
  // ASSERT stops the test before clouds[0] is read unless exactly one cloud exists.
  ASSERT_EQ(clouds.size(), GetParam().attached ? 1u : 0u);
  // A refused scan must leave the drawing unmodified, while an accepted one marks it modified.
  EXPECT_EQ(document->database()->isModified(), GetParam().attached);
  if (GetParam().attached) {
    EXPECT_EQ(std::wstring(clouds[0]->scanPath()), acadhost::wideText(path));
    EXPECT_NE(commandLine().find(L"\nPoint cloud attached: " + acadhost::wideText(path)), std::wstring::npos);
  } else {
    EXPECT_NE(commandLine().find(L"is not a point cloud scan file; nothing attached."), std::wstring::npos);
  }
}

// The cases pin the prefix rule: "ADOCT" alone or followed by more bytes attaches, while the
// four-byte "ADOC", another header, an empty file and a missing file are refused; the lambda names
// each instance after its case.
INSTANTIATE_TEST_SUITE_P(Scans, PointCloudAttach,
                         ::testing::Values(ScanCase{"scan", std::string("ADOCT\x01\x02", 7), true},
                                           ScanCase{"bare_magic", std::string("ADOCT"), true},
                                           ScanCase{"short", std::string("ADOC"), false},
                                           ScanCase{"other", std::string("LASF....."), false},
                                           ScanCase{"empty", std::string(), false},
                                           ScanCase{"missing", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The path contains a blank and is sent without quotes, yet the whole path is attached; the next
// answers become location 1,2,3, scale 2.5 and rotation 90.
TEST_F(CommandQueue, attach_takes_insertion_point_scale_and_rotation) {
  const std::string path = folder.file("with blanks.rcs");
  hosttest::writeFile(path, "ADOCT");
  send(L"-POINTCLOUDATTACH\n" + acadhost::wideText(path) + L"\n1,2,3\n2.5\n90\n");
  const auto clouds = pointClouds(*document->database());
  ASSERT_EQ(clouds.size(), 1u);
  EXPECT_EQ(std::wstring(clouds[0]->scanPath()), acadhost::wideText(path));
  EXPECT_EQ(clouds[0]->location().x, 1.0);
  EXPECT_EQ(clouds[0]->location().y, 2.0);
  EXPECT_EQ(clouds[0]->location().z, 3.0);
  EXPECT_EQ(clouds[0]->scale(), 2.5);
  EXPECT_EQ(clouds[0]->rotation(), 90.0);
}

// Only the path and point are answered, so the command runs out of input, prints *Cancel* and adds
// no cloud.
TEST_F(CommandQueue, attach_with_answers_missing_is_cancelled) {
  const std::string path = folder.file("scan.rcs");
  hosttest::writeFile(path, "ADOCT");
  send(L"-POINTCLOUDATTACH\n\"" + acadhost::wideText(path) + L"\"\n0,0,0\n");
  EXPECT_TRUE(pointClouds(*document->database()).empty());
  EXPECT_NE(commandLine().find(L"*Cancel*"), std::wstring::npos);
}

// "0,zero" is not a valid point, so nothing is attached even though scale and rotation follow.
TEST_F(CommandQueue, attach_with_a_bad_insertion_point_attaches_nothing) {
  const std::string path = folder.file("scan.rcs");
  hosttest::writeFile(path, "ADOCT");
  send(L"-POINTCLOUDATTACH\n\"" + acadhost::wideText(path) + L"\"\n0,zero\n1\n0\n");
  EXPECT_TRUE(pointClouds(*document->database()).empty());
}

// An unmodified drawing quits without a prompt, so the trailing Y is left over; it must be dropped
// rather than run as an unknown command, and the session ends normally with code 0.
TEST_F(CommandQueue, quit_ends_an_unmodified_session_and_drops_the_rest_of_the_input) {
  send(L"_QUIT\nY\n");
  EXPECT_TRUE(session.hasEnded());
  EXPECT_FALSE(session.wasTerminated());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(commandLine().find(L"Unknown command"), std::wstring::npos);
}

// On a modified drawing QUIT asks whether to discard changes; N keeps the session alive, and only
// the later Y ends it with exit code 0.
TEST_F(CommandQueue, quit_on_a_modified_drawing_ends_only_when_told_to_discard) {
  document->database()->markModified();
  send(L"_QUIT\nN\n");
  EXPECT_FALSE(session.hasEnded());
  EXPECT_NE(commandLine().find(L"Really want to discard all changes to drawing?"), std::wstring::npos);
  send(L"QUIT\nY\n");
  EXPECT_TRUE(session.hasEnded());
  EXPECT_EQ(session.exitCode(), 0);
}

// An unknown name is reported in quotes and does not stop the queue, so the following _QUIT still
// ends the session.
TEST_F(CommandQueue, an_unknown_command_is_reported_and_the_next_one_still_runs) {
  send(L"NOSUCHCMD\n_QUIT\n");
  EXPECT_NE(commandLine().find(L"\nUnknown command \"NOSUCHCMD\"."), std::wstring::npos);
  EXPECT_TRUE(session.hasEnded());
}

// sentStrings keeps each call with its document, text and flags; the echo puts the text after a
// "Command: " prompt.
TEST_F(CommandQueue, sent_strings_are_kept_with_their_flags_and_echoed) {
  send(L"NOSUCHCMD\n");
  const auto& sent = acDocManagerPtr()->sentStrings();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].document, document);
  EXPECT_EQ(sent[0].text, L"NOSUCHCMD\n");
  EXPECT_FALSE(sent[0].activate);
  EXPECT_FALSE(sent[0].wrapUpInactiveDoc);
  EXPECT_TRUE(sent[0].echo);
  EXPECT_NE(commandLine().find(L"\nCommand: NOSUCHCMD"), std::wstring::npos);
}

// What a registered command saw when it ran.
struct CommandRun {
  // Counts calls to observe within one test.
  int runs = 0;
  // Starts at -1 so a command that never ran can be told apart from one that saw depth 0.
  int lockDepth = -1;
  size_t pickFirst = 0;
};
// Shared by every registered command and reset in SetUp, so results never carry over between
// tests.
CommandRun lastRun;

// The handler of all three registered commands: it reads the current document's lock depth and
// pick-first size at the moment the command runs.
void observe() {
  AcApDocument* const document = acDocManagerPtr()->curDocument();
  ++lastRun.runs;
  lastRun.lockDepth = document->lockDepth();
  lastRun.pickFirst = document->pickFirst().size();
}

// Registers three commands in group GRP that differ only in their flags, and sets a one-item
// pick-first selection before each test.
class RegisteredCommands : public CommandQueue {
 protected:
  void SetUp() override {
    CommandQueue::SetUp();
    lastRun = CommandRun{};
    AcEdCommandStack& stack = session.commandStack();
    // The second name is the global one and the third the local one, so "Modal" is global and
    // "Modale" local.
    ASSERT_EQ(stack.addCommand(L"GRP", L"Modal", L"Modale", ACRX_CMD_MODAL, observe), Acad::eOk);
    ASSERT_EQ(stack.addCommand(L"GRP", L"Picky", L"Picky", ACRX_CMD_USEPICKSET, observe), Acad::eOk);
    ASSERT_EQ(stack.addCommand(L"GRP", L"Sess", L"Sess", ACRX_CMD_SESSION, observe), Acad::eOk);
    const std::vector<AcDbObjectId> picked = {document->database()->modelSpaceId()};
    session.setPickFirst(picked);
  }
};

// "modale" runs by its local name whatever the case, and "_MODAL" by its global name; "_Modale"
// asks for a global name no command has, so it is reported and runs stays at 2.
TEST_F(RegisteredCommands, run_by_local_name_and_by_global_name_after_an_underscore) {
  send(L"modale\n_MODAL\n_Modale\n");
  EXPECT_EQ(lastRun.runs, 2);
  EXPECT_NE(commandLine().find(L"\nUnknown command \"MODALE\"."), std::wstring::npos);
}

// A document command runs with one lock held; a session command runs with none, and afterwards the
// document is left unlocked.
TEST_F(RegisteredCommands, document_commands_run_locked_and_session_commands_do_not) {
  send(L"Modal\n");
  EXPECT_EQ(lastRun.lockDepth, 1);
  send(L"Sess\n");
  EXPECT_EQ(lastRun.lockDepth, 0);
  EXPECT_EQ(document->lockDepth(), 0);
}

// The selection is set again before Modal, so Modal's zero count comes from its flags and not from
// a selection the earlier command may have cleared.
TEST_F(RegisteredCommands, only_a_pick_set_command_sees_the_pick_first_selection) {
  send(L"Picky\n");
  EXPECT_EQ(lastRun.pickFirst, 1u);
  session.setPickFirst({document->database()->modelSpaceId()});
  send(L"Modal\n");
  EXPECT_EQ(lastRun.pickFirst, 0u);
}

// Group and command names compare without case, so "grp"/"MODAL" clashes while the same name in
// another group is accepted; once GRP's Modal is removed the global lookup finds OTHER's, and
// removeGroup drops Picky too.
TEST_F(RegisteredCommands, the_stack_refuses_duplicates_and_removes_by_group_and_name) {
  AcEdCommandStack& stack = session.commandStack();
  EXPECT_EQ(stack.addCommand(L"grp", L"MODAL", L"x", ACRX_CMD_MODAL, observe), Acad::eDuplicateKey);
  EXPECT_EQ(stack.addCommand(L"OTHER", L"Modal", L"x", ACRX_CMD_MODAL, observe), Acad::eOk);
  EXPECT_EQ(stack.removeCmd(L"GRP", L"Modal"), Acad::eOk);
  EXPECT_EQ(stack.removeCmd(L"GRP", L"Modal"), Acad::eKeyNotFound);
  ASSERT_NE(stack.lookupGlobalCmd(L"modal"), nullptr);
  EXPECT_EQ(std::wstring(stack.lookupGlobalCmd(L"modal")->groupName()), L"OTHER");
  EXPECT_EQ(stack.removeGroup(L"grp"), Acad::eOk);
  EXPECT_EQ(stack.lookupGlobalCmd(L"Picky"), nullptr);
}

}  // namespace
