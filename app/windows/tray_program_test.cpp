// The real program in print mode beside a test tray watcher on the private session bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "testing/scoped_env.h"
#include "testing/spawned_child.h"
#include "testing/temp_dir.h"
#include "testing/tray_desktop.h"
#include "testing/unserved_port.h"
#include "testing/wait_until.h"

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;
using tavlin::testing::ScopedEnv;

// The next printed line that starts so, skipping others.
std::optional<std::string> line_starting(tavlin::testing::SpawnedChild& child, const std::string& start,
                                         std::chrono::milliseconds limit) {
  // One deadline covers the whole search, so skipped lines do not extend it: with a limit of 15000
  // ms and 4000 ms gone, the next read waits at most 11000 ms.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    auto line = child.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
    if (!line) return std::nullopt;
    if (line->starts_with(start)) return line;
  }
  return std::nullopt;
}

TEST(TrayProgram, RegistersOpensAndClosesThePopoverAndQuitsFromTheMenu) {
  tavlin::testing::SessionBusNames bus_names;
  tavlin::testing::TempDir dir;
  // Home and the XDG folders all lie in the temporary directory, which keeps the child's files
  // apart from those of the user running the test.
  for (const char* d : {"home", "data", "config", "state", "runtime"}) std::filesystem::create_directories(dir.path() / d);
  // The XDG rules want the runtime directory open to its owner alone.
  std::filesystem::permissions(dir.path() / "runtime", std::filesystem::perms::owner_all);
  tavlin::testing::UnservedPort web;
  ScopedEnv home("HOME", (dir.path() / "home").string());
  ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  ScopedEnv state("XDG_STATE_HOME", (dir.path() / "state").string());
  ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / "runtime").string());
  ScopedEnv root("TAVLIN_PLATFORM_ROOT", (dir.path() / "state" / "platform").string());
  ScopedEnv ui("TAVLIN_UI", "print");
  ScopedEnv base("TAVLIN_WEB_BASE_URL", web.base_url());
  ScopedEnv opener("TAVLIN_OPENER", "/bin/true");

  tavlin::testing::TestTrayWatcher watcher;
  // The child takes its environment when it starts, so the variables above must be set before this
  // line.
  tavlin::testing::SpawnedChild program(TAVLIN_PROGRAM, {"--background"});
  // The bus name carries the child's process id: 4321 gives "org.kde.StatusNotifierItem-4321-1".
  // Waiting for it to register comes first, as the calls below need its owner on the bus.
  const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(program.pid()) + "-1";
  ASSERT_TRUE(tavlin::testing::wait_until([&] { return watcher.registered_item(item); }, "registration", 10s));

  const auto activate = [&] {
    tavlin::testing::call_on_bus(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                 g_variant_new("(ii)", 900, 1060));
  };
  activate();
  EXPECT_TRUE(line_starting(program, "ui: popover window: http://127.0.0.1:", 15000ms));
  // No line is awaited for the close itself, so the next click follows at once.
  activate();  // closes it
  activate();  // opens a fresh one, printed again
  EXPECT_TRUE(line_starting(program, "ui: popover window: http://127.0.0.1:", 15000ms));

  // Asks from the root, item 0, at every depth (-1); the empty list of names means all properties.
  auto layout = tavlin::testing::call_on_bus(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                             g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(layout);
  // GLib allocates the printed text, so it is copied into a string and then freed with g_free.
  gchar* printed = g_variant_print(layout.get(), FALSE);
  const std::string text = printed;
  g_free(printed);
  // The match points into text, which is why text is a named string that outlives it. Its first
  // group is the item's number, read from the layout so that the test does not depend on how the
  // menu numbers its entries.
  std::smatch quit;
  ASSERT_TRUE(std::regex_search(text, quit, std::regex(R"(\((\d+), \{'type': <'standard'>, 'label': <'Quit Tavlin'>)")))
      << text;
  tavlin::testing::call_on_bus(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", std::stoi(quit[1]), "clicked", g_variant_new_int32(0), 0u));
  // The exit code shows that the menu's quit ended the program normally, within six seconds.
  EXPECT_EQ(program.wait_exit(6s), 0);
}

}  // namespace
}  // namespace tavlin::app
