#include "platform/system/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlin::platform {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(BoundedJson, DepthCountsBracketsOutsideStringsOnly) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool within;
  } cases[] = {
      {nested(3), 3, true},
      {nested(4), 3, false},
      {R"({"a": {"b": [1]}})", 3, true},
      {R"({"a": {"b": [[1]]}})", 3, false},
      {"[[1], [2], [3]]", 2, true},  // siblings do not add up
      {R"(["[[[[", "{{{{"])", 1, true},
      {R"(["\"[[[["])", 1, true},     // an escaped quote does not end the string
      {R"(["\\", [[[]]]])", 3, false}, // an escaped backslash does not escape the quote
      {"]]]][[", 2, true},            // stray closers do not buy depth
      {"]]]][[[", 2, false},
      {"", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(json_depth_within(c.text, c.limit), c.within) << c.text;
}

TEST(BoundedJson, DeepValuesAreDiscardedAndShallowOnesParsed) {
  EXPECT_EQ(parse_json_bounded(nested(kJsonDepthLimit)).size(), 1u);
  EXPECT_TRUE(parse_json_bounded(nested(kJsonDepthLimit + 1)).is_discarded());
  EXPECT_TRUE(parse_json_bounded(nested(100'000, '{', '}')).is_discarded());
  EXPECT_TRUE(parse_json_bounded(R"({"a": )").is_discarded());
  EXPECT_EQ(parse_json_bounded(R"({"a": [1, "]"]})")["a"][1], "]");
  int events = 0;
  const nlohmann::json::parser_callback_t count = [&](int, nlohmann::json::parse_event_t, nlohmann::json&) {
    ++events;
    return true;
  };
  EXPECT_TRUE(parse_json_bounded(nested(kJsonDepthLimit + 1), count).is_discarded());
  EXPECT_EQ(events, 0);
  EXPECT_EQ(parse_json_bounded("[1]", count), nlohmann::json::array({1}));
  EXPECT_GT(events, 0);
}

}  // namespace
}  // namespace tavlin::platform
