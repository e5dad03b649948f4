/*
 * Checks the shape of generated UUIDs and which text forms the parser takes or refuses. The
 * generated text is random, so only its fixed positions and its alphabet can be tested.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlin {
namespace {

TEST(Random, UuidV4IsLowerCaseHyphenatedVersion4) {
  // Shape of xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx, checked by hand: std::regex trips a g++ 12
  // false warning under the sanitizers.
  const std::string a = uuid_v4();
  ASSERT_EQ(a.size(), 36u) << a;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(a[i], '-') << a;
    else
      EXPECT_NE(std::string("0123456789abcdef").find(a[i]), std::string::npos) << a;
  }
  // Index 14 opens the third group and holds the version digit; index 19 opens the fourth and
  // holds the variant.
  EXPECT_EQ(a[14], '4') << a;
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos) << a;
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
  // In order: empty, 31 digits, a non-hex last digit, a hyphen one place late, an unclosed brace,
  // and the prefix before an unhyphenated UUID.
  const char* refused[] = {
      "", "0123456789abcdef0123456789abcde", "01234567-89ab-cdef-0123-456789abcdeg",
      "012345678-9ab-cdef-0123-456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef", "urn:uuid:0123456789abcdef0123456789abcdef",
  };
  for (auto text : refused) EXPECT_FALSE(parse_uuid(text)) << text;
  // Upper-case input comes back in lower case.
  EXPECT_EQ(uuid_text(*parse_uuid("{01234567-89AB-CDEF-0123-456789ABCDEF}")), "01234567-89ab-cdef-0123-456789abcdef");
}

}  // namespace
}  // namespace tavlin
