/*
 * Runs tables of inputs through the link builders and compares whole addresses, so the joining
 * slash, the query and the encoding are checked together.
 */
#include "app/web/web_links.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

// The cases cover three matters: which places collapse to the plain files page, how other places
// are encoded, and how many slashes are stripped from the base. The non-ASCII place is two bytes,
// each of which gets its own escape, giving %C3%BC.
TEST(WebLinks, PlacePagesByTheTableOfPlaces) {
  struct Case {
    const char* label;
    const char* base;
    std::optional<std::string> place;
    const char* want;
  };
  const Case cases[] = {
      {"no place", "https://w.example", std::nullopt, "https://w.example/files/"},
      {"empty place", "https://w.example", "", "https://w.example/files/"},
      {"files", "https://w.example", "files", "https://w.example/files/"},
      {"letter case counts", "https://w.example", "Files", "https://w.example/files/?place=Files"},
      {"blank", "https://w.example", "my files", "https://w.example/files/?place=my%20files"},
      {"non-ASCII", "https://w.example", "\xC3\xBC", "https://w.example/files/?place=%C3%BC"},
      {"slash", "https://w.example", "a/b", "https://w.example/files/?place=a%2Fb"},
      {"unreserved stay", "https://w.example", "a-b.c_d~e", "https://w.example/files/?place=a-b.c_d~e"},
      {"one trailing slash", "https://w.example/", "files", "https://w.example/files/"},
      {"several trailing slashes", "https://w.example///", "settings", "https://w.example/files/?place=settings"},
      {"only slashes", "///", std::nullopt, "/files/"},
  };
  for (const Case& c : cases) EXPECT_EQ(place_page_link(c.base, c.place), c.want) << c.label;
  EXPECT_EQ(credits_page_link("https://w.example//"), "https://w.example/files/?place=settings&section=credits");
}

TEST(WebLinks, StampPageOnlyForAUsableRecordId) {
  // 64 characters is the longest id accepted; the table pairs it with one of 65 to fix both sides
  // of the limit.
  const std::string id64(64, 'a');
  struct Case {
    std::string id;
    std::optional<std::string> want;
  };
  // The last id is written as two adjacent literals because a hex escape would otherwise take in
  // the following b as another digit.
  const Case cases[] = {
      {id64, "https://w.example/verify/" + id64},
      {"AbC-123", "https://w.example/verify/AbC-123"},
      {std::string(65, 'a'), std::nullopt},
      {"", std::nullopt},
      {"a_b", std::nullopt},
      {"a b", std::nullopt},
      {"\xC3\xBC" "b", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stamp_page_link("https://w.example/", c.id), c.want) << c.id;
}

}  // namespace
}  // namespace tavlin::app
