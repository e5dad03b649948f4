#include "app/web/web_places.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/testing/command_harness_test.h"
#include "testing/recording_script.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using test::CommandHarness;

std::vector<std::string> opened(const testing::RecordingScript& browser) {
  std::vector<std::string> urls;
  for (const testing::ScriptRun& run : browser.runs()) urls.push_back(run.args.empty() ? "" : run.args.front());
  return urls;
}

// Each case is opened through the table and the real opener, which starts the recording program.
TEST(CommandsWebPlaces, PagesOpenInTheBrowser) {
  CommandHarness h;
  h.register_state();
  testing::RecordingScript browser(h.dir.path(), "opener");
  test::ScopedEnv opener("TAVLIN_OPENER", browser.program().string());
  const std::string id64(64, 'Z');
  struct Case {
    const char* command;
    json args;
    std::string opened;
  };
  const std::vector<Case> cases{
      {"open_web_place", json::object(), "https://web.example/files/"},
      {"open_web_place", {{"place", nullptr}}, "https://web.example/files/"},
      {"open_web_place", {{"place", ""}}, "https://web.example/files/"},
      {"open_web_place", {{"place", "files"}}, "https://web.example/files/"},
      {"open_web_place", {{"place", "Files"}}, "https://web.example/files/?place=Files"},
      {"open_web_place", {{"place", "thread"}}, "https://web.example/files/?place=thread"},
      {"open_credits_page", json::object(), "https://web.example/files/?place=settings&section=credits"},
      {"open_credits_page", json::object(), "https://web.example/files/?place=settings&section=credits"},
      {"open_proof", {{"recordId", id64}}, "https://web.example/verify/" + id64},
      {"open_proof", {{"recordId", "AbC-123"}}, "https://web.example/verify/AbC-123"},
  };
  for (const Case& c : cases) {
    const test::Outcome got = h.call(c.command, c.args);
    EXPECT_TRUE(got.resolved) << c.command << ": " << got.value;
  }
  // The opener does not wait for its children, so they may finish in any order.
  ASSERT_TRUE(browser.wait_for_runs(cases.size()));
  std::vector<std::string> lines = opened(browser);
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.opened);
  std::sort(lines.begin(), lines.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(lines, want);
}

TEST(CommandsWebPlaces, AProofWithoutAPageOpensNothing) {
  CommandHarness h;
  h.register_state();
  testing::RecordingScript browser(h.dir.path(), "opener");
  test::ScopedEnv opener("TAVLIN_OPENER", browser.program().string());
  for (const std::string& id : {std::string(65, 'a'), std::string(), std::string("a_b"), std::string("a b"),
                               std::string("\xC3\xA4")}) {
    const test::Outcome got = h.call("open_proof", {{"recordId", id}});
    EXPECT_FALSE(got.resolved) << id;
    EXPECT_EQ(got.value, "That stamp has no page to open.") << id;
  }
  // A good one afterwards is the only one the opener ever saw.
  ASSERT_TRUE(h.call("open_proof", {{"recordId", "ok-1"}}).resolved);
  ASSERT_TRUE(browser.wait_for_runs(1));
  EXPECT_EQ(opened(browser), std::vector<std::string>{"https://web.example/verify/ok-1"});
}

TEST(CommandsWebPlaces, AnOpenerThatCannotStartIsTheError) {
  CommandHarness h;
  h.register_state();
  test::ScopedEnv opener("TAVLIN_OPENER", (h.dir / "missing-opener").string());
  const test::Outcome got = h.call("open_web_place", {{"place", "files"}});
  EXPECT_FALSE(got.resolved);
  EXPECT_FALSE(got.value.get<std::string>().empty());
}

}  // namespace
}  // namespace tavlin::app
