/*
 * Checks the UTF-8 and UTF-16 converters on malformed and well-formed text. The lossy functions
 * put U+FFFD where input cannot be decoded, while the strict ones give an empty result for the
 * same input and the plain text otherwise.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

TEST(Utf8, DecodingReplacesEachInvalidSequenceOnce) {
  struct Case {
    std::string_view in;
    std::string_view lossy;
  } cases[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                      // cut three-byte sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.lossy);
    // Valid means unchanged by the lossy pass, so one table tests both functions; just the last
    // row expects true.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.lossy);
  }
}

TEST(Utf8, Utf16ConversionsLossyAndStrict) {
  EXPECT_EQ(utf16_from_utf8("a\xC3\xA4\xF0\x9F\x98\x80"), u"a\u00E4\U0001F600");
  EXPECT_EQ(utf8_from_utf16(u"a\u00E4\U0001F600"), "a\xC3\xA4\xF0\x9F\x98\x80");
  std::u16string unpaired = u"x";
  unpaired.push_back(u'\xD800');
  unpaired.push_back(u'y');
  EXPECT_EQ(utf8_from_utf16(unpaired), "x\xEF\xBF\xBDy");
  EXPECT_FALSE(utf8_from_utf16_strict(unpaired));
  std::u16string lone_low(1, u'\xDC00');
  EXPECT_FALSE(utf8_from_utf16_strict(lone_low));
  EXPECT_EQ(utf16_from_utf8("\xFF"), u"\uFFFD");
  EXPECT_FALSE(utf16_from_utf8_strict("\xFF"));
  EXPECT_EQ(utf16_from_utf8_strict("ok"), u"ok");
}

}  // namespace
}  // namespace tavlin
