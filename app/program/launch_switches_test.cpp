/*
 * Covers the choice of a switch with a table of argument lists, and the output of the full removal
 * with two fake seams that touch no registration. Neither test needs the program path to exist,
 * because it is only compared or passed along as text.
 */
#include "app/program/launch_switches.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavlin::app {
namespace {

TEST(LaunchSwitches, SelectsOneRunByPrecedence) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::optional<SwitchRun> run;
  };
  const std::string exe = "/opt/tavlin/orvik_files_garrowick";
  // The rows with two switches put the losing one first, so a search that took the first switch on
  // the line would fail them. The label is printed on a mismatch, and the loop goes on to the
  // remaining rows.
  const Case cases[] = {
      {"no arguments", {exe}, std::nullopt},
      {"removal wins over registration", {exe, "--register-shell-integration", "--remove-shell-integration"},
       SwitchRun::RemoveShellIntegration},
      {"register badges wins over remove badges", {exe, "--remove-badges", "--register-badges"},
       SwitchRun::RegisterBadges},
      {"remove badges alone", {exe, "--remove-badges"}, SwitchRun::RemoveBadges},
      {"badges win over shell registration", {exe, "--register-shell-integration", "--register-badges"},
       SwitchRun::RegisterBadges},
      {"shell registration", {exe, "--register-shell-integration"}, SwitchRun::RegisterShellIntegration},
      {"letter case differs", {exe, "--Remove-Badges"}, std::nullopt},
      {"a joined value", {exe, "--register-badges=1"}, std::nullopt},
      {"verbs only", {exe, "--web", "open", "/x"}, std::nullopt},
      {"the program path itself takes part", {"--remove-badges"}, SwitchRun::RemoveBadges},
  };
  for (const auto& c : cases) EXPECT_EQ(select_switch_run(c.args), c.run) << c.label;
}

TEST(LaunchSwitches, TheRemovalReportsEachLineOfTheIntegrationThenTheStartUpEntry) {
  std::vector<std::string> lines;
  SwitchSeams seams;
  // Two lines, one with a colon of its own, show that the prefix goes on each line and the text is
  // left as it is. The other five seams stay empty; this run does not call them.
  seams.remove_shell_integration = [](const std::filesystem::path&) {
    return ReportLines{"removed the Explorer entries", "badges: kept"};
  };
  seams.remove_autostart_entry = [] { return std::string("removed the Start with Windows entry"); };
  // Both sinks fill the same list, so the exact comparison checks the order and would also show an
  // extra line sent to the error output.
  run_switch(SwitchRun::RemoveShellIntegration, "/opt/tavlin/orvik_files_garrowick", seams,
             {[&](std::string_view l) { lines.emplace_back(l); }, [&](std::string_view l) { lines.emplace_back(l); }});
  EXPECT_EQ(lines, (std::vector<std::string>{"remove-shell-integration: removed the Explorer entries",
                                             "remove-shell-integration: badges: kept",
                                             "remove-shell-integration: removed the Start with Windows entry"}));
}

}  // namespace
}  // namespace tavlin::app
