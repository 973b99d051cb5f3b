/*
 * Turns an exception held in a std::exception_ptr into a result code and one reason line on the
 * kit's console: rethrowing it lets each catch choose the code, and the outer catch keeps a
 * failure while printing from leaving the noexcept function.
 */
#include "FailureReport.h"

#include <new>

#include "ConvertLas.h"
#include "OdConsole.h"
#include "OdError.h"

namespace veltrax {

namespace {

void printReason(const OdString& reason) { odPrintConsoleString(L"%ls\n", reason.c_str()); }

}  // namespace

int32_t reportFailure(const std::exception_ptr& failure, int32_t otherCode) noexcept {
  // A null pointer has nothing to rethrow, so otherCode comes back with no line printed.
  if (!failure) return otherCode;
  int32_t code = otherCode;
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      code = MemoryAllocationFailed;
      printReason(OdError(eOutOfMemory).description());
    } catch (const OdError& error) {
      if (error.code() == eOutOfMemory) code = MemoryAllocationFailed;
      printReason(error.description());
    } catch (const std::exception& error) {
      printReason(OdString(L"Unexpected failure: ") + OdString(error.what(), CP_DEFAULT_NARROW));
    } catch (...) {
      printReason(OdString(L"Unexpected failure"));
    }
  } catch (...) {
    // Memory ran out while the reason was being made: the code alone says what happened.
  }
  return code;
}

}  // namespace veltrax
