/*
 * Pins the segment encoding byte by byte and the difference between the two ways of joining.
 */
#include "core/service/url.h"

#include <gtest/gtest.h>

namespace tavlin::service {
namespace {

// "ü" is two bytes in UTF-8 and becomes two escapes. An existing "%" is encoded as well, so
// encoding twice changes the text again. The explicit length 3 keeps the leading zero byte in the
// view. Only the exact texts "." and ".." are special; "..." and "a.." stay.
TEST(PercentEncodeSegment, KeepsUnreservedBytesAndEncodesTheRest) {
  const struct {
    std::string_view text;
    std::string_view encoded;
  } cases[] = {
      {"", ""},
      {"a b/ü~", "a%20b%2F%C3%BC~"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"100%", "100%25"},
      {"?#[]@!$&'()*+,;=", "%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
      {std::string_view("\0\x7f\xff", 3), "%00%7F%FF"},
      // A dot segment would be removed from the path by the URL layer, sending the call elsewhere.
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"a..", "a.."},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_segment(c.text), c.encoded) << c.text;
}

TEST(JoinUrl, GenericCallsDropEveryTrailingSlashFixedCallsKeepThem) {
  EXPECT_EQ(join_generic("https://s.example///", "/api/x"), "https://s.example/api/x");
  EXPECT_EQ(join_generic("https://s.example/", "/api/x"), "https://s.example/api/x");
  EXPECT_EQ(join_generic("https://s.example", "/api/x"), "https://s.example/api/x");
  // The base's three slashes and the path's own make four.
  EXPECT_EQ(join_fixed("https://s.example///", "/api/x"), "https://s.example////api/x");
  EXPECT_EQ(join_fixed("https://s.example", "/api/x"), "https://s.example/api/x");
}

}  // namespace
}  // namespace tavlin::service
