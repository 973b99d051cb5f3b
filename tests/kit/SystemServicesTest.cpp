/*
 * Tests the example system services: the text form and uniqueness of GUIDs, the temporary folder
 * taken from TMPDIR or a default, and file existence checks. TmpDirOverride changes TMPDIR for one
 * scope and afterwards restores or removes it, so no test leaves its setting to the next. The
 * services are a static object owned by the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "ExSystemServices.h"
#include "RxObjectImpl.h"
#include "TempFolder.h"

using vxtest::TempFolder;

namespace {

// Sets TMPDIR for one test and puts back what was there.
class TmpDirOverride {
 public:
  // Records whether TMPDIR was set, and its value, before changing it; a null value unsets the
  // variable.
  explicit TmpDirOverride(const char* value) {
    if (const char* old = std::getenv("TMPDIR")) {
      m_hadOld = true;
      m_old = old;
    }
    if (value) {
      ::setenv("TMPDIR", value, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // Puts back the recorded value, or unsets TMPDIR if there was none.
  ~TmpDirOverride() {
    if (m_hadOld) {
      ::setenv("TMPDIR", m_old.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  bool m_hadOld = false;
  std::string m_old;
};

class SystemServices : public ::testing::Test {
 protected:
  OdStaticRxObject<ExSystemServices> m_services;
};

TEST_F(SystemServices, guid_text_is_lower_case_version_4_in_the_fixed_form) {
  // Version 4 form: the third group starts with 4 and the fourth with 8, 9, a or b; 36 characters
  // in all, lowercase, with four hyphens.
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (int i = 0; i < 100; ++i) {
    const std::string text = m_services.createGuidString().toUtf8();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_TRUE(std::regex_match(text, form)) << text;
  }
}

TEST_F(SystemServices, guid_texts_do_not_repeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) EXPECT_TRUE(seen.insert(m_services.createGuidString().toUtf8()).second);
}

TEST(GuidText, fields_print_in_order_with_fixed_widths) {
  // Leading zeros are kept in each field, so 0x00A1B2C3 prints as 00a1b2c3 and 0x0d4e as 0d4e; the
  // eight bytes print as two, a hyphen, then six.
  const OdGUID guid{0x00A1B2C3u, 0x0d4e, 0xF005, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0x0F}};
  EXPECT_EQ(odrxGuidToString(guid), OdString(L"00a1b2c3-0d4e-f005-0123-456789abcd0f"));
}

TEST_F(SystemServices, temp_path_honours_tmpdir_and_ends_with_a_separator) {
  const TempFolder folder;
  {
    const TmpDirOverride tmp(folder.path().c_str());
    // With or without a trailing slash in TMPDIR, exactly one separator ends the path.
    EXPECT_EQ(m_services.getTempPath().toUtf8(), folder.path() + "/");
  }
  {
    const TmpDirOverride tmp((folder.path() + "/").c_str());
    EXPECT_EQ(m_services.getTempPath().toUtf8(), folder.path() + "/");
  }
}

TEST_F(SystemServices, temp_path_falls_back_to_tmp_and_is_empty_when_missing) {
  {
    const TmpDirOverride tmp(nullptr);
    EXPECT_EQ(m_services.getTempPath(), OdString(L"/tmp/"));
  }
  {
    const TmpDirOverride tmp("/no/such/temporary/folder");
    // A TMPDIR naming a folder that does not exist gives an empty path, not the default.
    EXPECT_TRUE(m_services.getTempPath().isEmpty());
  }
}

TEST_F(SystemServices, access_file_reports_existence) {
  const TempFolder folder;
  const std::string path = folder.file("present");
  TempFolder::write(path, "x");
  EXPECT_TRUE(m_services.accessFile(OdString(path, CP_UTF_8), kFileRead));
  EXPECT_FALSE(m_services.accessFile(OdString(folder.file("absent"), CP_UTF_8), 0));
  // An empty path is reported as absent.
  EXPECT_FALSE(m_services.accessFile(OdString(), 0));
}

}  // namespace
