#include "base/text.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

TEST(Text, LowerFullHandlesUnicodeCases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\Data\\IMG_1.JPG", "c:\\data\\img_1.jpg"},
      {"\xC4\xB0", "i\xCC\x87"},                                            // İ: full mapping gives i + dot above
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος, final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                            // ΣΑ -> σα, sigma not final
      {"\xC3\x84pfel", "\xC3\xA4pfel"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_full(c.in), c.out) << c.in;
}

// Plain ASCII skips ICU: every ASCII character, alone and beside non-ASCII, folds as ICU folds it.
TEST(Text, LowerFullFoldsAsciiAsIcuDoes) {
  std::string all;
  std::string expected;
  for (int c = 0; c < 0x80; ++c) {
    all.push_back(static_cast<char>(c));
    expected.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
  }
  EXPECT_EQ(lower_full(all), expected);
  // With one non-ASCII character the whole text goes through ICU; the ASCII part folds the same.
  EXPECT_EQ(lower_full(all + "\xC3\x84"), expected + "\xC3\xA4");
  EXPECT_EQ(lower_full("I\xC4\xB0KELVIN\xE2\x84\xAA"), "ii\xCC\x87kelvin" "k");  // Kelvin sign -> k
  EXPECT_EQ(lower_full("Stra\xC3\x9F" "E"), "stra\xC3\x9F" "e");               // ß stays: lowering, not folding
  EXPECT_EQ(lower_full("A\xFF" "B"), "a\xEF\xBF\xBD" "b");                    // invalid bytes as before
}

TEST(Text, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_FALSE(is_valid_utf8("a\xFF"));
  EXPECT_TRUE(is_valid_utf8("\xE2\x82\xAC"));
}

TEST(Text, TrimRemovesUnicodeSpaceOnly) {
  EXPECT_EQ(trim_unicode("  a b \t\n"), "a b");
  EXPECT_EQ(trim_unicode("\xE3\x80\x80x\xC2\xA0"), "x");  // ideographic space, no-break space
  EXPECT_EQ(trim_unicode("   "), "");
}

TEST(Text, CountsAndCutsCodePoints) {
  EXPECT_EQ(code_point_count("a\xE2\x82\xAC" "b"), 3u);
  EXPECT_EQ(cut_code_points("a\xE2\x82\xAC" "b", 2), "a\xE2\x82\xAC");
  EXPECT_EQ(cut_code_points("ab", 5), "ab");
}

}  // namespace
}  // namespace tavlin
