#include "windows-shell/explorer-snap/key_lower.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace tavlin::shell {
namespace {

// The table must give ICU's full lower case for every code point, or the extensions' keys drift from
// the program's.
TEST(KeyLower, MatchesIcuForEveryCodePoint) {
  std::size_t differ = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    append_utf8(text, c);
    if (key_lower(text) != lower_full(text) && ++differ < 10) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(differ, 0u);
}

TEST(KeyLower, FinalSigmaAsIcuDecidesIt) {
  for (const char* text : {"\xCE\xA3", "A\xCE\xA3", "\xCE\x91\xCE\xA3.", "a\xCE\xA3" "b", "a'\xCE\xA3", "a\xCE\xA3'",
                           "a\xCE\xA3'b", "\xCE\x91\xCE\xA3\xCC\x81", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
                           "d:/\xCE\xA3\xCE\x91\xCE\xA3/\xCE\xA3", "\xCD\x85\xCE\xA3", "a\xCD\x85\xCE\xA3", "1\xCE\xA3", "C:\\ABC\xFF"}) {
    EXPECT_EQ(key_lower(text), lower_full(text)) << text;
  }
}

}  // namespace
}  // namespace tavlin::shell
