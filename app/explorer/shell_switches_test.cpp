// The shell-integration switches as the person runs them: the program binary in a private home,
// data home and registry, with the shell host looking at what is left.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app/explorer/registry_fixture_test.h"
#include "app/explorer/shell_report.h"
#include "app/looks/folder_look_paths.h"
#include "app/looks/folder_looks.h"
#include "core/app_identity.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "platform/system/child_process.h"
#include "testing/recording_script.h"
#include "testing/wait_until.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;
using tavlin::testing::ScopedEnv;
namespace fs = std::filesystem;

const fs::path kProgram = TAVLIN_PROGRAM;

// Both helpers start a real process and wait for its end, so what a test sees is the exit code,
// the printed text and what is left on disk and in the registry.
ProgramRun run(const fs::path& program, const std::vector<std::string>& args) { return run_to_end(program, args); }
ProgramRun host(const std::vector<std::string>& args) { return run_to_end(TAVLIN_SHELL_HOST, args); }

// A closing newline adds no empty line: "a\nb\n" gives two lines. The size checks below rely on
// that.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets up the surroundings that the started programs inherit through the environment. Each
// ScopedEnv lives as long as the fixture, so every run within one test sees the same home and
// settings unless an inner scope sets a variable again.
class ShellSwitches : public RegistryFixture {
 protected:
  // Members are initialised in the order they are declared, so home has to stay above home_env and
  // tavlin_folder, which read it.
  fs::path home = temp / "home";
  ScopedEnv home_env{"HOME", home.string()};
  // The keys were issued for the built-in site; a run against another keeps them and sends nothing.
  ScopedEnv web{"TAVLIN_WEB_BASE_URL", "http://127.0.0.1:9"};
  // Runs count as not elevated by default; a test that needs administrator rights sets this
  // variable to "1" in a scope of its own.
  ScopedEnv unelevated{"TAVLIN_PLATFORM_ELEVATED", std::nullopt};
  ScopedEnv no_display{"DISPLAY", std::nullopt};
  ScopedEnv no_wayland{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv no_powershell{"TAVLIN_POWERSHELL", std::nullopt};
  fs::path tavlin_folder = home / "Tavlin";
  // Tests write the index here before a run and look here for the folder looks after it, so it has
  // to be the same folder the program works out for itself.
  fs::path data_folder = temp / "data" / process_identity().identifier;
};

// The first run starts from an empty registration and the second finds the keys of the first, so
// the order of the two runs is what gives "new here" and then "already current".
TEST_F(ShellSwitches, RegisterReportsEachStepPrintsAndLogsItAndASecondRunFindsItCurrent) {
  const auto first = run(kProgram, {"--register-shell-integration"});
  EXPECT_EQ(first.exit_code, 0);
  // The whole list is compared in order, so a step that is added, dropped or moved in the program
  // has to be changed here too.
  const std::vector<std::string> expected = {
      "register-shell-integration: started",
      "register-shell-integration: sidebar: Tavlin entry points at " + tavlin_folder.string() + " (new here)",
      "register-shell-integration: sidebar: no old Sidebar folder to remove",
      "register-shell-integration: shell_ext: right-click Add to Tavlin registered (the old Copy to Tavlin folder item removed)",
      "register-shell-integration: shell_ext: context menu Registered",
      "register-shell-integration: shell_ext: columns Registered",
      "register-shell-integration: shell: columns on, right-click menu registered",
      "register-shell-integration: badges and columns: need administrator rights; turn them on in Settings > File "
      "Explorer and Windows will ask",
      "register-shell-integration: sparse package: this install has none; the right-click menu stays under Show more "
      "options",
      "register-shell-integration: explorer: told the shell the namespace changed (Explorer was not stopped or restarted)",
      "register-shell-integration: explorer: the left-pane entry is new; it shows the next time File Explorer starts, or "
      "after sign-out and in",
      "register-shell-integration: done"};
  EXPECT_EQ(lines_of(first.out), expected);

  const auto log = lines_of(tavlin::testing::read_file(temp / "data" / "Orvik Files" / "register-shell.log"));
  // This has to stop the test when the sizes differ, because the loop indexes expected by the
  // log's line number.
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    // Splits the stamp from the text. In "[1700000123] started" close is 11, so substr(1, 10) is
    // the number and substr(13) is "started". The log holds lines without the switch's name, which
    // is put back for the comparison.
    const auto close = log[i].find("] ");
    ASSERT_EQ(log[i][0], '[') << log[i];
    // A stamp of 0, which report_line writes for a clock below zero, would fail here.
    EXPECT_GT(std::stoll(log[i].substr(1, close - 1)), 1700000000);
    EXPECT_EQ("register-shell-integration: " + log[i].substr(close + 2), expected[i]);
  }
  // The shell host is a separate program that looks at the registration itself, so this does not
  // rest on what the switch printed about its own work.
  EXPECT_NE(host({"sidebar"}).out.find(tavlin_folder.string()), std::string::npos);

  const auto second = lines_of(run(kProgram, {"--register-shell-integration"}).out);
  EXPECT_EQ(second[1], "register-shell-integration: sidebar: Tavlin entry points at " + tavlin_folder.string() +
                           " (already current)");
  // The hint about restarting File Explorer belongs to a new entry, so no line of the second run
  // may carry it.
  for (const auto& line : second) EXPECT_EQ(line.find("left-pane entry is new"), std::string::npos) << line;
  // Only the lines of the last run are kept.
  EXPECT_EQ(lines_of(tavlin::testing::read_file(temp / "data" / "Orvik Files" / "register-shell.log")).size(),
            second.size());
}

// Preferences and a fault log are put in place before the run, because the program reads them
// while it registers.
TEST_F(ShellSwitches, SwitchesOffAndTestFaultsShapeTheReport) {
  // The menu off removes the verbs and writes no package line; only the exact "0" turns a switch off.
  fs::create_directories(data_folder);
  {
    // The inner scope ends this handle's life before the program is started on the same index
    // file.
    auto index = index::open_index(data_folder / "local-index.sqlite3");
    ASSERT_TRUE(index);
    ASSERT_TRUE(index::pref_set(*index, "explorer_menu", "0"));
    // The value "false" is not "0", so this switch stays on: the report says "columns on" beside
    // "right-click menu off", which comes from the "0" above.
    ASSERT_TRUE(index::pref_set(*index, "explorer_shell", "false"));
  }
  // Two of the three lines carry the test marker, one of them with blanks around it. Both must go
  // and be counted as 2, while "kept" stays byte for byte.
  tavlin::testing::write_file(temp / "data" / "Orvik Files" / "shell-fault.log", "panic in test\n  panic in test \nkept\n");
  const auto out = run(kProgram, {"--register-shell-integration"}).out;
  EXPECT_NE(out.find("shell: columns on, right-click menu off\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("sparse package"), std::string::npos) << out;
  EXPECT_NE(out.find("fault log: removed 2 line(s) left by unit tests\n"), std::string::npos) << out;
  EXPECT_EQ(tavlin::testing::read_file(temp / "data" / "Orvik Files" / "shell-fault.log"), "kept\n");
}

// Takes a picture of both hives, registers everything, removes it again and compares. Foreign keys
// are written before the picture, so equality also proves that the removal left them alone.
TEST_F(ShellSwitches, RemovalPutsBothHivesAndTheFoldersBackAsTheyWere) {
  // Another install's classes, a .pdf handler of its own and this program's three values.
  put(Hive::CurrentUser, "Software\\Classes\\CLSID\\{99999999-0000-0000-0000-000000000001}\\InprocServer32", "",
      RegValue::sz("/opt/other/shell/kzt_context_menu.so"));
  // The machine hive is written under as_admin, since the fixture otherwise runs without
  // elevation.
  as_admin([&] {
    put(Hive::LocalMachine,
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.pdf", "",
        RegValue::sz("{11111111-2222-3333-4444-555555555555}"));
  });
  const auto user_before = dump(Hive::CurrentUser);
  const auto machine_before = dump(Hive::LocalMachine);
  const auto folder = tavlin_folder / "Photos";
  fs::create_directories(folder / "2024");
  // The folder already has a look of its own. Applying the program's look and removing it must
  // bring back these exact bytes, checked near the end.
  tavlin::testing::write_file(folder / "desktop.ini", "[.ShellClassInfo]\r\nIconResource=mine.ico,0\r\n");

  ASSERT_EQ(run(kProgram, {"--register-shell-integration"}).exit_code, 0);
  {
    // Elevation ends with this block, so the later removal runs without it and has to ask for
    // consent to clear the machine hive.
    ScopedEnv elevated("TAVLIN_PLATFORM_ELEVATED", "1");
    ASSERT_EQ(run(kProgram, {"--register-badges"}).exit_code, 0);
  }
  ASSERT_TRUE(apply_orvik_folder_look(folder_look_paths(data_folder), folder));
  // Without these two checks the comparisons at the end would also pass if nothing had been
  // registered at all.
  ASSERT_NE(dump(Hive::LocalMachine), machine_before);
  ASSERT_NE(host({"sidebar"}).out.find("Tavlin"), std::string::npos);

  // Takes the place of the consent prompt: a script that exits with 0 stands for a yes, and the
  // variable below tells the program to run it.
  tavlin::testing::RecordingScript yes(temp.path(), "consent", tavlin::testing::ScriptOptions::exiting(0));
  ScopedEnv prompt("TAVLIN_ELEVATION_PROMPT", yes.program().string());
  const auto removed = run(kProgram, {"--remove-shell-integration"});
  EXPECT_EQ(removed.exit_code, 0);
  const auto lines = lines_of(removed.out);
  // Each line is looked up on its own as a whole line, so other lines may stand between them and
  // their order is free.
  for (const auto& expected : {"remove-shell-integration: badges: asked Windows for permission to remove them",
                               "remove-shell-integration: sidebar: removed the Tavlin entry's keys",
                               "remove-shell-integration: context menu: removed its CLSID",
                               "remove-shell-integration: context menu: removed the Properties tab's CLSID",
                               "remove-shell-integration: columns: removed its CLSID"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << removed.out;
  }
  EXPECT_NE(removed.out.find("account: not using this computer's Tavlin key for http://127.0.0.1:9; it stays in the "
                             "keychain\n"),
            std::string::npos)
      << removed.out;
  // The removal of the machine keys is only asked for by the switch, so it may finish after the
  // run has returned. The hive is therefore polled for up to 20 seconds instead of being read
  // once.
  EXPECT_TRUE(tavlin::testing::wait_until([&] { return dump(Hive::LocalMachine) == machine_before; },
                                          "the elevated removal put the machine hive back",
                                          std::chrono::seconds(20)));
  EXPECT_EQ(dump(Hive::CurrentUser), user_before);
  EXPECT_EQ(tavlin::testing::read_file(folder / "desktop.ini"), "[.ShellClassInfo]\r\nIconResource=mine.ico,0\r\n");
  EXPECT_FALSE(fs::exists(data_folder / "folder-icons"));
  EXPECT_EQ(host({"sidebar"}).out.find("Tavlin"), std::string::npos);
}

// The prompt answers no here, so the machine keys must stay and the report must say so, while the
// part of the current user goes ahead.
TEST_F(ShellSwitches, WithoutConsentTheMachineKeysStay) {
  {
    ScopedEnv elevated("TAVLIN_PLATFORM_ELEVATED", "1");
    ASSERT_EQ(run(kProgram, {"--register-badges"}).exit_code, 0);
  }
  // Taken after the badges were registered: the refused removal has to leave exactly this state.
  const auto machine_registered = dump(Hive::LocalMachine);
  // The context menu's class is made to point at another install's library. Removal has to compare
  // the stored path, not just the class, and leave a key that is not its own.
  const std::string other_command = "Software\\Classes\\CLSID\\{473FE50C-4547-4914-8910-5A30BFE2AB00}\\InprocServer32";
  put(Hive::CurrentUser, other_command, "", RegValue::sz("/opt/other/shell/kzt_context_menu.so"));
  // Exit code 1 from the script stands for a refused prompt.
  tavlin::testing::RecordingScript no(temp.path(), "consent", tavlin::testing::ScriptOptions::exiting(1));
  ScopedEnv prompt("TAVLIN_ELEVATION_PROMPT", no.program().string());
  const auto removed = run(kProgram, {"--remove-shell-integration"});
  EXPECT_NE(removed.out.find("remove-shell-integration: badges: could not ask for permission; their identifiers stay "
                             "until removed by an administrator\n"),
            std::string::npos)
      << removed.out;
  EXPECT_EQ(dump(Hive::LocalMachine), machine_registered);
  EXPECT_NE(removed.out.find("remove-shell-integration: context menu: left a registration that isn't this install's "
                             "(/opt/other/shell/kzt_context_menu.so)\n"),
            std::string::npos)
      << removed.out;
  EXPECT_EQ(text(Hive::CurrentUser, other_command), "/opt/other/shell/kzt_context_menu.so");
}

}  // namespace
}  // namespace tavlin::app
