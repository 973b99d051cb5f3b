// Loading applications into the host: the messages they get and when, their
// LISP functions, unloading, and how the session's end reaches them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "AcRxDictionary.h"
#include "AcadSession.h"
#include "HostText.h"

namespace {

using acadhost::AcadSession;

const std::string kProbe = VX_PROBE_APP;

// RTLD_NOLOAD returns a handle only if the library is already mapped and never loads it. The
// dlclose drops the reference that a successful call adds.
bool isMapped(const std::string& path) {
  void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

class ApplicationLoading : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT: a failed load is recorded with its error text and the test goes on.
  std::wstring loadProbe() {
    std::wstring error;
    EXPECT_TRUE(session->loadApplication(kProbe, &error)) << acadhost::narrowText(error);
    return error;
  }
  // Returns only the text added since the last call, by remembering how much was seen.
  std::wstring takeOutput() {
    std::wstring text = session->commandLineText().substr(seen);
    seen = session->commandLineText().size();
    return text;
  }

  // Held in an optional so a test can destroy the session partway through with reset and see what
  // its end sends out.
  std::optional<AcadSession> session{std::in_place};
  size_t seen = 0;
};

// Two open drawings give two [probe 3], and a drawing opened later gives one more.
TEST_F(ApplicationLoading, loading_attaches_initialises_and_loads_every_open_drawing) {
  session->newDocument();
  session->newDocument();
  loadProbe();
  EXPECT_EQ(takeOutput(), L"[probe attach][probe 1][probe 3][probe 3]");
  session->newDocument();
  EXPECT_EQ(takeOutput(), L"[probe 3]");
}

// The LISP function is defined per drawing. Calling it returns kRetOK, prints [probe 5] and then
// the function's own output, and leaves functionCode at -1. An unknown name gives nullopt, not an
// error code. Closing a drawing sends [probe 4].
TEST_F(ApplicationLoading, lisp_functions_are_defined_per_drawing_and_reach_their_application) {
  loadProbe();
  AcApDocument* const first = session->newDocument();
  session->newDocument();
  takeOutput();
  EXPECT_EQ(session->invokeLispFunction(L"PROBE-FN"), std::optional<int>(AcRx::kRetOK));
  EXPECT_EQ(takeOutput(), L"[probe 5][probe lisp 7]");
  EXPECT_EQ(session->functionCode(), -1);
  EXPECT_EQ(session->invokeLispFunction(L"no-such-fn"), std::nullopt);
  session->closeDocument(first);
  EXPECT_EQ(takeOutput(), L"[probe 4]");
}

// Unload is refused while the application is locked. Once its own command unlocks it, unload sends
// the unload messages, removes the record and its commands, and unmaps the library.
TEST_F(ApplicationLoading, a_locked_application_stays_until_it_unlocks_itself) {
  session->newDocument();
  loadProbe();
  EXPECT_FALSE(session->unloadApplication(kProbe));
  EXPECT_FALSE(session->application(kProbe)->unlocked);
  session->typeInput(L"ProbeUnlock\n");
  session->runPendingInput();
  takeOutput();
  ASSERT_TRUE(session->unloadApplication(kProbe));
  EXPECT_EQ(takeOutput(), L"[probe 4][probe 2][probe detach]");
  EXPECT_EQ(session->application(kProbe), nullptr);
  EXPECT_EQ(session->commandStack().lookupGlobalCmd(L"ProbeAsk"), nullptr);
  EXPECT_FALSE(isMapped(kProbe));
}

TEST_F(ApplicationLoading, an_orderly_end_unloads_drawings_and_applications) {
  session->newDocument();
  loadProbe();
  std::wstring tail;
  // The sink is set before quit so it catches everything sent while the session ends, including
  // during reset.
  session->setOutputSink([&](const std::wstring& t) { tail += t; });
  session->quit();
  session.reset();
  EXPECT_EQ(tail, L"[probe 4][probe 2][probe detach]");
  EXPECT_FALSE(isMapped(kProbe));
}

TEST_F(ApplicationLoading, a_terminated_process_sends_nothing_more) {
  session->newDocument();
  loadProbe();
  std::wstring tail;
  session->setOutputSink([&](const std::wstring& t) { tail += t; });
  // After terminate, not a single message reaches the application, yet destroying the session
  // still unmaps it.
  session->terminate(-1001);
  session.reset();
  EXPECT_EQ(tail, L"");
  EXPECT_FALSE(isMapped(kProbe));
}

TEST_F(ApplicationLoading, any_message_code_reaches_the_entry_point) {
  loadProbe();
  takeOutput();
  // Codes the host does not define still reach the entry point. A path that is not loaded gets
  // kRetError.
  EXPECT_EQ(session->sendAppMessage(kProbe, 16), AcRx::kRetOK);
  EXPECT_EQ(session->sendAppMessage(kProbe, 12345), AcRx::kRetOK);
  EXPECT_EQ(takeOutput(), L"[probe 16][probe 12345]");
  EXPECT_EQ(session->sendAppMessage("/not/loaded.arx", 1), AcRx::kRetError);
}

struct LoadFailure {
  const char* name;
  std::string path;
  std::wstring reasonPart;
};

// Gives gtest the case's name for failure messages instead of a dump of its bytes.
void PrintTo(const LoadFailure& f, std::ostream* os) { *os << f.name; }

class LoadFailures : public ::testing::TestWithParam<LoadFailure> {};

// Each failure's error text must contain its expected part, and no application or command-line
// output may be left behind.
TEST_P(LoadFailures, name_what_is_wrong_and_leave_nothing_loaded) {
  AcadSession session;
  std::wstring error;
  EXPECT_FALSE(session.loadApplication(GetParam().path, &error));
  EXPECT_NE(error.find(GetParam().reasonPart), std::wstring::npos) << acadhost::narrowText(error);
  EXPECT_TRUE(session.loader().applications().empty());
  EXPECT_EQ(session.commandLineText(), L"");
}

INSTANTIATE_TEST_SUITE_P(
    Modules, LoadFailures,
    ::testing::Values(
        LoadFailure{"missing_file", "/no/such/app.arx", L"/no/such/app.arx"},
        LoadFailure{"not_an_application", VX_ACADHOST_LIBRARY, L"is not an ObjectARX application"},
        LoadFailure{"other_api_version", VX_PROBE_OLD_API,
                    L"was built for ObjectARX version 23, the host runs version 24"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second load of the same path fails and says the application is already loaded.
TEST(Session, loading_the_same_application_twice_fails) {
  AcadSession session;
  ASSERT_TRUE(session.loadApplication(kProbe));
  std::wstring error;
  EXPECT_FALSE(session.loadApplication(kProbe, &error));
  EXPECT_NE(error.find(L"is already loaded"), std::wstring::npos);
}

// There is no registry before a session, and a second session made while one exists throws. The
// last check shows that the class test tells the two services apart and does not pass for any
// class.
TEST(Session, only_one_runs_at_a_time_and_the_registry_names_its_services) {
  EXPECT_EQ(acrxSysRegistry(), nullptr);
  AcadSession session;
  EXPECT_THROW(AcadSession second, std::logic_error);
  AcRxObject* const linker = acrxSysRegistry()->at(L"DynamicLinker");
  AcRxObject* const commands = acrxSysRegistry()->at(L"ACAD_REGISTERED_COMMANDS");
  ASSERT_NE(linker, nullptr);
  ASSERT_NE(commands, nullptr);
  EXPECT_TRUE(linker->isA()->isDerivedFrom(AcRxDynamicLinker::desc()));
  EXPECT_TRUE(commands->isA()->isDerivedFrom(AcEdCommandStack::desc()));
  EXPECT_FALSE(commands->isA()->isDerivedFrom(AcRxDynamicLinker::desc()));
}

}  // namespace
