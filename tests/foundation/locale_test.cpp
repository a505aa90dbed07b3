// Tests of the thread-language mapping from POSIX locale names.
#include "platform/locale.h"

#include <gtest/gtest.h>

namespace {

// Language and region choose the id; case does not matter, '_' and '-' both separate, and the
// codeset and @modifier are ignored. An unlisted region takes the language's default (de_BE gives
// 0x0407), and C, POSIX, unknown or empty names give 1033.
TEST(LanguageIdFromLocaleName, CommonLocales) {
  struct Case {
    const char* name;
    int id;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", 0x0407},
      {"de_AT", 0x0C07},
      {"de-CH", 0x0807},
      {"de", 0x0407},
      {"de_BE", 0x0407},
      {"DE_de", 0x0407},
      {"en_US.UTF-8", 0x0409},
      {"en_GB.ISO-8859-1", 0x0809},
      {"es_ES@euro", 0x0C0A},
      {"es", 0x0C0A},
      {"es_MX", 0x080A},
      {"fr_CA", 0x0C0C},
      {"it_IT", 0x0410},
      {"ja_JP.eucJP", 0x0411},
      {"pt_BR", 0x0416},
      {"pt_PT", 0x0816},
      {"nn_NO", 0x0814},
      {"zh_TW", 0x0404},
      {"zh_CN.GB18030", 0x0804},
      {"zh_HK", 0x0C04},
      {"zh_SG", 0x1004},
      {"zh_MO", 0x1404},
      {"zh", 0x0804},
      {"C", 1033},
      {"POSIX", 1033},
      {"C.UTF-8", 1033},
      {"xx_YY", 1033},
      {"", 1033},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::LanguageIdFromLocaleName(c.name), c.id) << c.name;
}

// LC_ALL comes first, then LC_MESSAGES, then LANG, and an empty value counts as unset; a set "C"
// still decides and gives 1033 rather than passing on to the next variable.
TEST(LanguageIdFromEnvironment, FirstSetVariableDecides) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int id;
  };
  const Case cases[] = {
      {"fr_FR", "de_DE", "it_IT", 0x040C}, {nullptr, "de_DE", "it_IT", 0x0407},
      {"", "", "it_IT", 0x0410},  // empty counts as unset
      {"C", "de_DE", "it_IT", 1033},       {nullptr, nullptr, nullptr, 1033},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::LanguageIdFromEnvironment(c.lcAll, c.lcMessages, c.lang), c.id);
  }
}

// Whatever locale the test environment has, some non-zero id must come back.
TEST(ThreadLanguageId, IsNeverZero) {
  EXPECT_NE(plat::ThreadLanguageId(), 0);
}

}  // namespace
