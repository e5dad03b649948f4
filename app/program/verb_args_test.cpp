/*
 * Feeds whole command lines to the readers and compares the complete results, order included, then
 * checks the address made for each verb. The first argument stands for the program and matches no
 * switch.
 */
#include "app/program/verb_args.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

using Args = std::vector<std::string>;

TEST(VerbArgs, RequestsFromPairsThenWebTriples) {
  struct Case {
    const char* label;
    Args args;
    std::vector<VerbRequest> requests;
  };
  const Case cases[] = {
      {"open as the last argument", {"exe", "--open"}, {}},
      {"web with a verb and nothing more", {"exe", "--web", "open"}, {}},
      {"a switch without a usable value", {"exe", "--open", "--send", "/a"}, {{Verb::Send, "/a"}}},
      {"verb word compared exactly", {"exe", "--web", "Open", "/a"}, {}},
      {"a lone dash is usable", {"exe", "--open", "-"}, {{Verb::Open, "-"}}},
      {"an empty value is not", {"exe", "--open", ""}, {}},
      {"quotes stay on verb paths", {"exe", "--open", "\"/a\""}, {{Verb::Open, "\"/a\""}}},
      {"details switches", {"exe", "--give-to-ai", "/a", "--take-back", "/b"},
       {{Verb::Details, "/a"}, {Verb::Details, "/b"}}},
      {"pairs come before web triples",
       {"exe", "--web", "copy", "/w", "--double-click", "/d", "--web", "share", "/s"},
       {{Verb::Open, "/d"}, {Verb::Copy, "/w"}, {Verb::Share, "/s"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(verb_requests(c.args), c.requests) << c.label;
}

TEST(VerbArgs, AddPathsLoseTheirQuotes) {
  // The first value loses two quotes in front and one at the end, the second consists of quotes
  // alone and becomes empty, and the last switch is followed by another switch and adds nothing.
  const Args args = {"exe", "--add-to-tavlin", "\"\"/home/a b\"", "--copy-to-tavlin", "\"\"",
                     "--add-to-tavlin", "--view", "x"};
  EXPECT_EQ(collect_verb_paths(args), (Args{"/home/a b", ""}));
}

TEST(VerbArgs, ViewPlacesFollowViewSwitches) {
  // Of the five view switches two count: the second is followed by a switch, the third by an empty
  // value, and the last by nothing.
  const Args args{"prog", "--view", "settings", "--view", "--web", "--view", "", "x", "--view", "-", "--view"};
  EXPECT_EQ(view_places(args), (Args{"settings", "-"}));
}

TEST(VerbArgs, AddressesByVerb) {
  const std::optional<std::string> id = "e 1/2";
  // The slashes at the end of the base collapse into one, and the space and the slash within the
  // id are escaped, so the id stays one value.
  EXPECT_EQ(verb_address("https://t.example//", Verb::Open, id), "https://t.example/files/?doc=e%201%2F2");
  EXPECT_EQ(verb_address("https://t.example", Verb::Details, id), "https://t.example/files/?doc=e%201%2F2");
  EXPECT_EQ(verb_address("https://t.example", Verb::Share, id), "https://t.example/files/?doc=e%201%2F2&act=readonly");
  EXPECT_EQ(verb_address("https://t.example", Verb::Send, id), "https://t.example/files/?doc=e%201%2F2&act=share");
  EXPECT_EQ(verb_address("https://t.example", Verb::Copy, id), "https://t.example/files/?doc=e%201%2F2");
  // A missing id and an empty one both give the plain page, without the action of the verb.
  for (const auto verb : {Verb::Share, Verb::Send}) {
    EXPECT_EQ(verb_address("https://t.example", verb, std::nullopt), "https://t.example/files/");
    EXPECT_EQ(verb_address("https://t.example", verb, std::string()), "https://t.example/files/");
  }
}

}  // namespace
}  // namespace tavlin::app
