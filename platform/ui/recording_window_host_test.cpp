#include "platform/ui/recording_window_host.h"

#include <gtest/gtest.h>

namespace tavlin::platform {
namespace {

TEST(RecordingWindowHost, KeepsEveryRequestAndTheWindowsThatAreOpen) {
  RecordingWindowHost host;
  std::vector<WindowEvent> seen;
  host.subscribe([&](const WindowEvent& event) { seen.push_back(event); });
  ASSERT_TRUE(host.create({"prefs", "prefs.html", "Tavlin preferences", {760, 520}, Rgba{30, 31, 32, 255}, {}}));
  EXPECT_FALSE(host.create({"prefs", "prefs.html", "again", {1, 1}, std::nullopt, {}}));
  ASSERT_TRUE(host.set_inner_size("prefs", {360, 300.5}));
  ASSERT_TRUE(host.run_script("prefs", "location.hash = \"account\""));
  EXPECT_FALSE(host.show("status"));
  EXPECT_EQ(host.find("prefs"), (WindowInfo{"prefs", "prefs.html", "Tavlin preferences"}));
  EXPECT_EQ(host.inner_size("prefs"), (LogicalSize{360, 301}));
  host.fail_next("the browser is gone");
  auto failed = host.focus("prefs");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the browser is gone");
  host.user_closes("prefs");
  EXPECT_FALSE(host.find("prefs"));
  EXPECT_EQ(seen, (std::vector<WindowEvent>{{"prefs", WindowEventKind::ClosedByUser, true}}));
  EXPECT_EQ(host.requests(), (std::vector<WindowRequest>{
                                 {"create", "prefs", "prefs.html|Tavlin preferences|760x520|#1e1f20"},
                                 {"set_inner_size", "prefs", "360x301"},
                                 {"run_script", "prefs", "location.hash = \"account\""},
                                 {"show", "status", ""},
                                 {"focus", "prefs", ""},
                             }));
}

}  // namespace
}  // namespace tavlin::platform
