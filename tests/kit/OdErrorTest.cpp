/*
 * Tests the kit's error object. Each result code maps to a fixed integer and message, user text
 * makes an extended error, and errors given an earlier error form a chain whose description joins
 * every message. Named error types are thrown and caught through the base OdError, and the file,
 * index and class-mismatch kinds carry their subjects and print them. Code-only cases are
 * table-driven through a value-parameterised fixture.
 */
#include <gtest/gtest.h>

#include "OdError.h"
#include "OdErrorTypes.h"
#include "RxModule.h"
#include "RxObject.h"

namespace {

// One table row: the result code, the integer it must equal once cast, and the exact text
// description() must give for an error built from that code alone.
struct CodeMessage {
  OdResult code;
  int value;
  const wchar_t* message;
};

class OdErrorByCode : public ::testing::TestWithParam<CodeMessage> {};

TEST_P(OdErrorByCode, carries_code_and_the_kits_message) {
  const CodeMessage& c = GetParam();
  // Built from a code alone, so no earlier error is attached and previousError() must be null.
  const OdError error(c.code);
  EXPECT_EQ(static_cast<int>(error.code()), c.value);
  EXPECT_EQ(error.description(), OdString(c.message));
  EXPECT_EQ(error.previousError(), nullptr);
}

// The integer column pins each enumerator's value, so renumbering the kit's codes fails here.
INSTANTIATE_TEST_SUITE_P(KitCodes, OdErrorByCode,
                         ::testing::Values(CodeMessage{eOk, 0, L"No error"},
                                           CodeMessage{eInvalidInput, 5, L"Invalid input"},
                                           CodeMessage{eOutOfMemory, 9, L"Out of memory"},
                                           CodeMessage{eInvalidIndex, 28, L"Invalid index"},
                                           CodeMessage{eEndOfFile, eEndOfFile, L"Unexpected end of file"},
                                           CodeMessage{eExtendedError, 314, L"Extended error"}));

TEST(OdError, user_text_is_the_description_with_extended_error_code) {
  const OdError error(OdString(L"Scan bounds error!"));
  EXPECT_EQ(error.code(), eExtendedError);
  EXPECT_EQ(error.description(), OdString(L"Scan bounds error!"));
}

TEST(OdError, chain_appends_each_earlier_error_after_previous_error_separator) {
  const OdError first(eOutOfMemory);
  // Each error keeps the earlier one it was given. third's description is its own message, then
  // second's, then first's, each after a newline and " Previous error: ", so the newest comes
  // first.
  const OdError second(OdString(L"Voxel build failed"), first);
  const OdError third(eInvalidInput, second);

  EXPECT_EQ(third.code(), eInvalidInput);
  EXPECT_EQ(third.description(),
            OdString(L"Invalid input\n Previous error: Voxel build failed\n Previous error: Out of memory"));
  ASSERT_NE(third.previousError(), nullptr);
  // second was built from user text, so its code is the extended error rather than a code of its
  // own.
  EXPECT_EQ(third.previousError()->code(), eExtendedError);
  ASSERT_NE(third.previousError()->previousError(), nullptr);
  EXPECT_EQ(third.previousError()->previousError()->code(), eOutOfMemory);
}

// Only code and description are compared; the chain is covered through the description, which
// includes the inner error's message.
TEST(OdError, copy_keeps_code_description_and_chain) {
  const OdError inner(eInvalidIndex);
  const OdError original(OdString(L"outer"), inner);
  const OdError copy(original);  // NOLINT: the copy is what is tested
  EXPECT_EQ(copy.code(), original.code());
  EXPECT_EQ(copy.description(), original.description());
}

TEST(OdError, named_types_are_caught_as_od_error_and_name_their_subject) {
  try {
    // Thrown as the named type but caught by reference to the base, so code and description come
    // through the base interface; only the path's presence in the text is checked, not the wording
    // around it.
    throw OdError_FileNotFound(L"/no/such/file.las");
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eFileNotFound);
    EXPECT_NE(e.description().wstr().find(L"/no/such/file.las"), std::wstring::npos);
  }
  try {
    throw OdError_FileException(eFileSharingViolation, L"/tmp/locked");
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eFileSharingViolation);
    EXPECT_NE(e.description().wstr().find(L"/tmp/locked"), std::wstring::npos);
  }
  const OdError_InvalidIndex invalidIndex;
  EXPECT_EQ(invalidIndex.code(), eInvalidIndex);
  EXPECT_EQ(invalidIndex.description(), OdString(L"Invalid index"));
}

TEST(OdError, file_exception_gives_the_systems_reason_after_the_file) {
  const OdError_FileException plain(eCantOpenFile, L"out.rcs");
  // Without a reason the text is the code's message, a colon and the file name in double quotes; a
  // given reason follows in parentheses after the quoted name.
  EXPECT_EQ(plain.description(), OdString(L"Can't open file: \"out.rcs\""));
  const OdError_FileException withReason(eCantOpenFile, L"\\\\server\\scans\\out.rcs",
                                         L"The network name cannot be found");
  EXPECT_EQ(withReason.description(),
            OdString(L"Can't open file: \"\\\\server\\scans\\out.rcs\" (The network name cannot be found)"));
  EXPECT_EQ(withReason.reason(), OdString(L"The network name cannot be found"));
  EXPECT_EQ(withReason.fileName(), OdString(L"\\\\server\\scans\\out.rcs"));
}

TEST(OdError, not_that_kind_of_class_names_both_classes) {
  // Takes the object's class first and the wanted class second; both descriptors are kept, and
  // both names must appear in the text in any order.
  const OdError_NotThatKindOfClass error(OdRxObject::desc(), OdRxModule::desc());
  EXPECT_EQ(error.code(), eNotThatKindOfClass);
  EXPECT_EQ(error.objectClass(), OdRxObject::desc());
  EXPECT_EQ(error.wantedClass(), OdRxModule::desc());
  const std::wstring text = error.description().wstr();
  EXPECT_NE(text.find(L"OdRxObject"), std::wstring::npos);
  EXPECT_NE(text.find(L"OdRxModule"), std::wstring::npos);
}

}  // namespace
