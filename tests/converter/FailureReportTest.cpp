/*
 * Drives reportFailure with one thrown value per case: the test throws it, catches it as a
 * std::exception_ptr, passes it with the code of the stage that failed, and compares the returned
 * code and the kit console's captured text. Running out of memory, in any of the listed forms,
 * maps to MemoryAllocationFailed whatever the stage; the other cases return the stage's code and
 * print their reason on one line.
 */
#include "FailureReport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ConsoleCapture.h"
#include "ConvertLas.h"
#include "OdErrorTypes.h"

namespace veltrax {
namespace {

using test::ConsoleCapture;

// The captured text is static; each ConsoleCapture clears it when built, so a test sees only what
// it printed.
std::wstring& printed() { return ConsoleCapture::text(); }

struct FailureCase {
  const char* name;
  std::function<void()> raise;
  int32_t stage;  // the code of the stage the failure left
  int32_t code;
  std::wstring line;  // what the kit's console prints
};

// Lets gtest name a failing case by its name field.
std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }

class FailureReport : public ::testing::TestWithParam<FailureCase> {
 protected:
  // Built before each test body and destroyed after it, so the kit's console is redirected only
  // for that test.
  const ConsoleCapture m_console;  // for the test's life
};

TEST_P(FailureReport, gives_the_code_and_prints_the_reason_on_a_line_of_its_own) {
  const FailureCase& c = GetParam();
  std::exception_ptr failure;
  try {
    c.raise();
  } catch (...) {
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(reportFailure(failure, c.stage), c.code);
  EXPECT_EQ(printed(), c.line);
}

// A system_error's text depends on the standard library, so the expected line is built from it at
// run time.
const std::string kSystemReason = std::system_error(EAGAIN, std::generic_category()).what();

// A kit write error wrapping an out-of-memory error keeps the stage's code and prints the whole
// error's description.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureReport,
    ::testing::Values(
        FailureCase{"bad_alloc", [] { throw std::bad_alloc(); }, RcsWriteFailed, MemoryAllocationFailed,
                    L"Out of memory\n"},
        FailureCase{"bad_alloc_while_loading", [] { throw std::bad_alloc(); }, LasReadFailed,
                    MemoryAllocationFailed, L"Out of memory\n"},
        FailureCase{"array_too_long", [] { throw std::bad_array_new_length(); }, RcsWriteFailed,
                    MemoryAllocationFailed, L"Out of memory\n"},
        FailureCase{"kit_out_of_memory", [] { throw OdError(eOutOfMemory); }, RcsWriteFailed, MemoryAllocationFailed,
                    L"Out of memory\n"},
        FailureCase{"kit_file_error", [] { throw OdError_FileNotFound(OdString(L"/gone/voxel.tmp")); },
                    RcsWriteFailed, RcsWriteFailed,
                    OdError_FileNotFound(OdString(L"/gone/voxel.tmp")).description().wstr() + L"\n"},
        FailureCase{"kit_error_after_running_out", [] { throw OdError(eFileWriteError, OdError(eOutOfMemory)); },
                    RcsWriteFailed, RcsWriteFailed,
                    OdError(eFileWriteError, OdError(eOutOfMemory)).description().wstr() + L"\n"},
        FailureCase{"standard_exception", [] { throw std::runtime_error("the index went out of range"); },
                    RcsWriteFailed, RcsWriteFailed, L"Unexpected failure: the index went out of range\n"},
        FailureCase{"standard_exception_while_loading", [] { throw std::length_error("too long"); }, LasReadFailed,
                    LasReadFailed, L"Unexpected failure: too long\n"},
        FailureCase{"thread_that_did_not_start", [] { throw std::system_error(EAGAIN, std::generic_category()); },
                    RcsWriteFailed, RcsWriteFailed,
                    L"Unexpected failure: " + OdString(kSystemReason.c_str()).wstr() + L"\n"},
        FailureCase{"not_an_exception_class", [] { throw 42; }, RcsWriteFailed, RcsWriteFailed,
                    L"Unexpected failure\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrax
