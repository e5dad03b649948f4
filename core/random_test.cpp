/*
 * Checks that generated UUIDs have the version 4 form and differ, and that the parser takes the
 * standard spellings and refuses near misses.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavlin {
namespace {

TEST(Random, UuidV4IsLowerCaseHyphenatedVersion4) {
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string a = uuid_v4();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, uuid_v4());
}

TEST(Random, ParsesTheStandardUuidForms) {
  const char* accepted[] = {
      "0123456789abcdef0123456789ABCDEF",
      "01234567-89ab-cdef-0123-456789abcdef",
      "{01234567-89AB-CDEF-0123-456789ABCDEF}",
      "urn:uuid:01234567-89ab-cdef-0123-456789abcdef",
      "URN:UUID:01234567-89ab-cdef-0123-456789abcdef",
  };
  for (auto text : accepted) EXPECT_TRUE(parse_uuid(text)) << text;
  // In order: empty, one digit short, a letter beyond f, a hyphen one place late, an unclosed
  // brace, and the urn prefix without hyphens.
  const char* refused[] = {
      "", "0123456789abcdef0123456789abcde", "01234567-89ab-cdef-0123-456789abcdeg",
      "012345678-9ab-cdef-0123-456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef", "urn:uuid:0123456789abcdef0123456789abcdef",
  };
  for (auto text : refused) EXPECT_FALSE(parse_uuid(text)) << text;
  // Braces and capitals are lost on the way back to text.
  EXPECT_EQ(uuid_text(*parse_uuid("{01234567-89AB-CDEF-0123-456789ABCDEF}")), "01234567-89ab-cdef-0123-456789abcdef");
}

}  // namespace
}  // namespace tavlin
