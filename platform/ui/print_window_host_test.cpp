#include "platform/ui/print_window_host.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/ui/ui_setup.h"
#include "testing/asset_fixture.h"
#include "testing/scoped_env.h"

namespace tavlin::platform {
namespace {

std::vector<std::string> lines_of(std::FILE* file) {
  std::rewind(file);
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file)) lines.emplace_back(buffer);
  std::fseek(file, 0, SEEK_END);  // the host writes on after what was read
  return lines;
}

TEST(UiHostPrint, OpeningOrBringingForwardPrintsAFreshBootAddress) {
  testing::AssetFixture assets(std::map<std::string, std::string>{{"/status.html", "<html><head></head></html>"}});
  auto ui = UiHost::start({assets.table(), {}, {}, {}});
  ASSERT_TRUE(ui);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
  PrintWindowHost host(*ui, out.get());
  const auto bring_forward = [&] {
    ASSERT_TRUE(host.show("status"));
    ASSERT_TRUE(host.unminimize("status"));
    ASSERT_TRUE(host.focus("status"));
  };
  ASSERT_TRUE(host.create({"status", "status.html", "Tavlin status", {640, 680}, std::nullopt, {}}));
  bring_forward();
  ASSERT_EQ(lines_of(out.get()).size(), 1u);
  bring_forward();
  std::vector<std::string> lines = lines_of(out.get());
  ASSERT_EQ(lines.size(), 2u);
  const std::string prefix = "ui: status window: " + (*ui)->origin() + "/_boot/";
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with(prefix)) << line;
  EXPECT_NE(lines[0], lines[1]);

  httplib::Client client("127.0.0.1", (*ui)->port());
  std::string address = lines[1].substr(lines[1].find("http://"));
  std::string boot = address.substr((*ui)->origin().size(), address.size() - (*ui)->origin().size() - 1);
  auto booted = client.Get(boot);
  ASSERT_TRUE(booted);
  EXPECT_EQ(booted->status, 303);
  std::string cookie = booted->get_header_value("Set-Cookie");
  cookie = cookie.substr(0, cookie.find(';'));
  std::string page = booted->get_header_value("Location");
  EXPECT_EQ(client.Get(page, {{"Cookie", cookie}})->status, 200);

  ASSERT_TRUE(host.close("status"));
  EXPECT_EQ(client.Get(page, {{"Cookie", cookie}})->status, 404);
  std::vector<std::string> ops;
  for (const WindowRequest& r : host.requests()) ops.push_back(r.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"create", "show", "unminimize", "focus", "show", "unminimize", "focus",
                                            "close"}));
}

TEST(UiHostPrint, TheHostFollowsTavlinUiAndTheDisplay) {
  struct Case {
    std::optional<std::string> ui, display, wayland;
    std::optional<UiMode> mode;
  } cases[] = {
      {std::nullopt, ":0", std::nullopt, UiMode::App},
      {std::nullopt, std::nullopt, "wayland-0", UiMode::App},
      {std::nullopt, std::nullopt, std::nullopt, UiMode::Print},
      {"", "", "", UiMode::Print},
      {"headless", ":0", std::nullopt, UiMode::Headless},
      {"print", ":0", std::nullopt, UiMode::Print},
      {"app", std::nullopt, std::nullopt, UiMode::App},
      {"window", ":0", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv ui("TAVLIN_UI", c.ui), display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", c.wayland);
    auto mode = ui_mode_from_environment();
    EXPECT_EQ(mode ? std::optional(*mode) : std::nullopt, c.mode) << c.ui.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tavlin::platform
