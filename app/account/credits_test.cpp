/*
 * Runs build_credits_view over a table of records, checks the date text on its own, then drives
 * credits_view against a fake service. The table compares whole JSON cards, so a change to a
 * label, note or field name shows up here as well as a change to the choice of case.
 */
#include "app/account/credits.h"

#include <gtest/gtest.h>

#include "app/testing/account_harness_test.h"

namespace tavlin::app {
namespace {

using nlohmann::json;

json record(json extra) {
  json r = {{"chargingOn", true}, {"balanceDollars", "$1.00"}};
  // update overwrites keys already present, so a case's own fields win over the two defaults.
  // Cases that need one of the defaults absent write their record out in full.
  r.update(extra);
  return r;
}

TEST(CreditsView, Cases) {
  // The rows sit on the borders between cases: without a card, 100 is low, 101 is fine and 0 is
  // out of credit. The same -250 gives the add-card display when owedDollars is there, and no
  // block when a card is on file but the text is missing. The most negative balance checks that
  // its magnitude, one more than the signed maximum, is still written correctly.
  const struct {
    std::string name;
    json record;
    json view;  // null: no block
  } cases[] = {
      {"off", {{"chargingOn", false}, {"balance", 5}, {"balanceDollars", "$1"}}, nullptr},
      {"no switch", {{"balance", 5}, {"balanceDollars", "$1"}}, nullptr},
      {"fraction", record({{"balance", 12.5}}), nullptr},
      {"no dollars", {{"chargingOn", true}, {"balance", 5}}, nullptr},
      {"low", record({{"balance", 100}}), {{"state", "low"}, {"label", "Low credit"}, {"amount", "$1.00"}, {"small", "100 credits"}, {"note", ""}}},
      {"credit", record({{"balance", 101}}), {{"state", "ok"}, {"label", "Credit"}, {"amount", "$1.00"}, {"small", "101 credits"}, {"note", ""}}},
      {"out", record({{"balance", 0}}), {{"state", "add_card"}, {"label", "Out of credit"}, {"amount", "$1.00"}, {"small", "0 credits"}, {"note", "Add a card on the web to keep going."}}},
      {"owed", record({{"balance", -250}, {"owedDollars", "$2.50"}}), {{"state", "add_card"}, {"label", "Out of credit"}, {"amount", "$2.50"}, {"small", "250 credits"}, {"note", "Add a card on the web to keep going."}}},
      {"owed no text", record({{"balance", -250}, {"cardOnFile", true}}), nullptr},
      {"used", record({{"balance", -1}, {"cardOnFile", true}, {"owedDollars", "$0.01"}, {"rollsOver", false}, {"billDate", "2026-12-01T10:00:00Z"}}),
       {{"state", "used"}, {"label", "Used this month"}, {"amount", "$0.01"}, {"small", "1 credit"}, {"note", "Billed on Dec 1"}}},
      {"rolls", record({{"balance", -1}, {"cardOnFile", true}, {"owedDollars", "$0.01"}, {"rollsOver", true}}),
       {{"state", "used"}, {"label", "Used this month"}, {"amount", "$0.01"}, {"small", "1 credit"}, {"note", "Rolls into next bill"}}},
      {"month 13", record({{"balance", -1}, {"cardOnFile", true}, {"owedDollars", "$0.01"}, {"billDate", "2026-13-01"}}),
       {{"state", "used"}, {"label", "Used this month"}, {"amount", "$0.01"}, {"small", "1 credit"}, {"note", ""}}},
      {"paused", record({{"balance", 5000}, {"billState", "paused"}}), {{"state", "paused"}, {"label", "Paused: payment failed"}, {"amount", "$1.00"}, {"small", "owed"}, {"note", "Update your card on the web."}}},
      {"big", record({{"balance", 5000000}, {"cardOnFile", true}}), {{"state", "ok"}, {"label", "Credit"}, {"amount", "$1.00"}, {"small", "5,000,000 credits"}, {"note", ""}}},
      {"most negative", record({{"balance", std::numeric_limits<std::int64_t>::min()}, {"cardOnFile", true}, {"owedDollars", "$X"}}),
       {{"state", "used"}, {"label", "Used this month"}, {"amount", "$X"}, {"small", "9,223,372,036,854,775,808 credits"}, {"note", ""}}},
      {"too big", record({{"balance", std::numeric_limits<std::uint64_t>::max()}}), nullptr},
  };
  // The case name is printed on a mismatch, since the loop gives every row the same source line.
  for (const auto& c : cases) EXPECT_EQ(build_credits_view(c.record), c.view) << c.name;
}

TEST(CreditsView, BilledOnText) {
  EXPECT_EQ(billed_on_text("2026-03-05"), "Billed on Mar 5");
  // Cut to ten characters this is "x-+3-+05-a": the year is not checked, the pluses are dropped,
  // and the third dash ends the day.
  EXPECT_EQ(billed_on_text("x-+3-+05-and-more"), "Billed on Mar 5");
  // Eight characters are too few, though the month and day could be read.
  EXPECT_EQ(billed_on_text("2026-3-5"), "");
  EXPECT_EQ(billed_on_text(5), "");
}

using CreditsFixture = test::AccountFixture;

TEST_F(CreditsFixture, AsksTheServiceOnlyWhenSignedIn) {
  // The fixture starts signed out, so the answer is null and, as the next line checks, no request
  // was made.
  EXPECT_EQ(*credits_view(*state), nullptr);
  EXPECT_TRUE(fake.requests_to("GET", "/api/orvik-files/garrowick/account/credits").empty());
  *state->install_credential.lock() = "cred";
  fake.script("GET", "/api/orvik-files/garrowick/account/credits", testing::FakeReply::json(200, record({{"balance", 101}})));
  EXPECT_EQ((*credits_view(*state))["state"], "ok");
  // A failed request gives a null value, not an error, which is why the reply can be dereferenced
  // here.
  fake.script("GET", "/api/orvik-files/garrowick/account/credits", testing::FakeReply::text(500, "x"));
  EXPECT_EQ(*credits_view(*state), nullptr);
}

}  // namespace
}  // namespace tavlin::app
