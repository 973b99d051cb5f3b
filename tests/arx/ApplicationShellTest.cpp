// The loaded plug-in: initialisation, its commands and LISP function, the
// first timer, and unloading.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "AcedFunctions.h"
#include "MoorpinSession.h"

namespace {

using moorpintest::kPlugin;
using moorpintest::MoorpinSession;

// One expected command registration. usesModule says whether the command's resource instance
// should hold the plug-in's module or null.
struct CommandRow {
  const wchar_t* global;
  const wchar_t* local;
  Adesk::Int32 flags;
  bool usesModule;
};

// The three commands expected in the ADSKMyGroup group; AttachRcs uses the same global and local
// name. Both the registration test and the unload test walk this table.
const CommandRow kCommands[] = {
    {L"MySessionCmd", L"MySessionCmdLocal", ACRX_CMD_SESSION, false},
    {L"MyPickFirst", L"MyPickFirstLocal", ACRX_CMD_MODAL | ACRX_CMD_USEPICKSET, true},
    {L"AttachRcs", L"AttachRcs", ACRX_CMD_MODAL | ACRX_CMD_USEPICKSET, true},
};

class ApplicationShell : public MoorpinSession {
 protected:
  // Empty process arguments, so no /MYRCS path is left over from an earlier test; a failed load
  // stops the test with the host's error text.
  void load() {
    moorpintest::setProcessArguments({});
    std::wstring error;
    ASSERT_TRUE(session.loadApplication(kPlugin, &error)) << acadhost::narrowText(error);
  }
  void unlockAndUnload() { ASSERT_TRUE(session.unloadApplication(kPlugin)); }
  // True only when the document holds the upper-case name at function index 0; the invocation test
  // later calls it as "MyLispFunction".
  bool hasLispFunction(AcApDocument* in) {
    const auto& functions = in->lispFunctions();
    const auto it = functions.find(L"MYLISPFUNCTION");
    return it != functions.end() && it->second.index == 0;
  }
};

// The output must equal one announcement exactly, so a doubled print fails the test. The command
// loop then checks each row in the group, names, flags, no UI context, function code -1 and the
// module.
TEST_F(ApplicationShell, initialisation_announces_itself_once_and_registers_three_commands) {
  load();
  EXPECT_EQ(out(), L"\nARX插件初始化完成\n");
  const acadhost::LoadedApplication* const app = session.application(kPlugin);
  EXPECT_TRUE(app->unlocked);
  EXPECT_TRUE(app->mdiAware);
  for (const CommandRow& row : kCommands) {
    SCOPED_TRACE(acadhost::narrowText(row.global));
    const AcEdCommand* const command = session.commandStack().lookupCmd(L"ADSKMyGroup", row.global);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(std::wstring(command->globalName()), row.global);
    EXPECT_EQ(std::wstring(command->localName()), row.local);
    EXPECT_EQ(command->commandFlags(), row.flags);
    EXPECT_EQ(command->UIContext(), nullptr);
    EXPECT_EQ(command->functionCode(), -1);
    EXPECT_EQ(command->resourceInstance().module(), row.usesModule ? app->module() : nullptr);
  }
}

// Opening the first drawing arms one timer, and unloading must clear it. dlopen with RTLD_NOLOAD
// returns null only if the library is no longer mapped; the dlclose balances the extra reference
// when it is.
TEST_F(ApplicationShell, unloading_removes_the_commands_and_stops_a_pending_first_timer) {
  load();
  document = session.newDocument();
  ASSERT_EQ(session.timers().pendingCount(), 1u);
  unlockAndUnload();
  for (const CommandRow& row : kCommands) {
    EXPECT_EQ(session.commandStack().lookupCmd(L"ADSKMyGroup", row.global), nullptr);
  }
  EXPECT_EQ(session.timers().pendingCount(), 0u);
  EXPECT_FALSE(hasLispFunction(document));
  void* const mapped = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(mapped, nullptr);
  if (mapped != nullptr) dlclose(mapped);
}

// After the first timer fires, one poll timer is pending. Advancing 60000 ms (120 ticks) past the
// unload must not end the session, as the 30-tick time-out would otherwise do.
TEST_F(ApplicationShell, unloading_while_polling_stops_the_poll_timer) {
  load();
  document = session.newDocument();
  runFirstTimer();
  ASSERT_EQ(session.timers().pendingCount(), 1u);
  unlockAndUnload();
  EXPECT_EQ(session.timers().pendingCount(), 0u);
  session.advanceClock(60000);
  EXPECT_FALSE(session.hasEnded());
}

// Two drawings still leave one pending timer, yet each one gets the LISP function. Closing the
// first must not take it from the second, and calling it there returns 0.
TEST_F(ApplicationShell, only_the_first_drawing_arms_the_timer_and_every_drawing_gets_the_lisp_function) {
  load();
  AcApDocument* const first = session.newDocument();
  AcApDocument* const second = session.newDocument();
  EXPECT_EQ(session.timers().pendingCount(), 1u);
  EXPECT_TRUE(hasLispFunction(first));
  EXPECT_TRUE(hasLispFunction(second));
  session.closeDocument(first);
  EXPECT_TRUE(hasLispFunction(second));
  EXPECT_EQ(session.invokeLispFunction(L"MyLispFunction"), std::optional<int>(0));
}

// Every code tried, including 0, negative and large ones, must return kRetOK.
TEST_F(ApplicationShell, a_lisp_invocation_with_an_unknown_code_is_ignored) {
  load();
  document = session.newDocument();
  for (const int code : {0, 1, -1, 99}) {
    EXPECT_EQ(session.invokeFunctionCode(kPlugin, code), AcRx::kRetOK) << code;
  }
}

// The first drawing opens at t=0 and a second init message arrives at t=300. If the first timer
// had survived, it would fire at t=500 inside the next 300 ms, but no trigger text is expected by
// t=600. The new timer from the drawing opened at t=300 fires at t=800, once.
TEST_F(ApplicationShell, a_new_initialisation_arms_the_first_timer_again_without_doubling_it) {
  load();
  document = session.newDocument();
  session.advanceClock(300);
  session.sendAppMessage(kPlugin, AcRx::kInitAppMsg);
  EXPECT_EQ(moorpintest::occurrences(out(), L"\nARX插件初始化完成\n"), 2u);
  session.newDocument();
  EXPECT_EQ(session.timers().pendingCount(), 1u);
  session.advanceClock(300);
  EXPECT_EQ(out().find(L"\n定时器触发自动附着\n"), std::wstring::npos);
  session.advanceClock(200);
  EXPECT_EQ(moorpintest::occurrences(out(), L"\n定时器触发自动附着\n"), 1u);
}

// The local name and the underscored global name each run the command once. The first request
// takes the implied selection with "_I" and gets RTNORM; the second, with the selection already
// used, gets RTERROR. liveCount 0 shows each selection set was freed.
TEST_F(ApplicationShell, my_pick_first_takes_the_implied_selection_and_frees_it) {
  load();
  document = session.newDocument();
  session.setPickFirst({document->database()->modelSpaceId()});
  session.typeInput(L"MyPickFirstLocal\n_MyPickFirst\n");
  session.runPendingInput();
  const auto& requests = session.selectionSets().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].mode, L"_I");
  EXPECT_EQ(requests[0].result, RTNORM);
  EXPECT_EQ(requests[1].result, RTERROR);  // the first command used the selection up
  EXPECT_EQ(session.selectionSets().liveCount(), 0u);
}

// Both names must resolve without "Unknown command", and the document must be left with no lock
// held.
TEST_F(ApplicationShell, my_session_command_answers_to_both_its_names) {
  load();
  document = session.newDocument();
  session.typeInput(L"MySessionCmdLocal\n_MySessionCmd\n");
  session.runPendingInput();
  EXPECT_EQ(out().find(L"Unknown command"), std::wstring::npos);
  EXPECT_EQ(document->lockDepth(), 0);
}

}  // namespace
