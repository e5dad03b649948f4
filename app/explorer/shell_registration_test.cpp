// The registrations as Explorer sees them: the program's switches run as processes, and the shell
// host, a process too, finds the extensions in the registry and asks them about a stamped file.
#include <gtest/gtest.h>

#include "app/explorer/machine_registration.h"
#include "app/explorer/nav_entry.h"
#include "app/explorer/registry_fixture_test.h"
#include "app/explorer/sidebar.h"
#include "app/explorer/tavlin_verbs.h"
#include "app/explorer/user_extensions.h"
#include "platform/system/child_process.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/snapshot_writer.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;
namespace fs = std::filesystem;

const fs::path kProgram = TAVLIN_PROGRAM;
// Both prefixes end in a backslash so that an overlay name or a file extension can be appended
// directly.
const std::string kOverlays = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";
const std::string kHandlers = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";

ProgramRun run(const fs::path& program, const std::vector<std::string>& args) { return run_to_end(program, args); }
ProgramRun host(const std::vector<std::string>& args) { return run_to_end(TAVLIN_SHELL_HOST, args); }

// Prepares one stamped and one plain file, with a snapshot that knows only the stamped one, and
// registry keys of other programs that the tests then expect to find unchanged.
class ShellRegistration : public RegistryFixture {
 protected:
  void SetUp() override {
    // Replaces the fixture's temporary install folder with that of the built program, so the
    // modules registered here are the ones beside the real binary.
    install = kProgram.parent_path();
    std::ofstream(stamped) << "stamped";
    std::ofstream(plain) << "plain";
    // The extensions run in the host process, so the temporary index is made known to them through
    // the registry.
    put(Hive::CurrentUser, std::string(shell::kProgramKey), "IndexPath", RegValue::sz(index.string()));
    // Only the stamped file has an entry, which is why the plain one later shows no badge.
    // "Laptop" comes back in the property store as "Also in: Laptop".
    std::vector<shell::SnapshotEntry> entries{
        {shell::shell_key(stamped.string()), "proven", "Laptop", std::string(64, 'a'), "r1", "2024-03-05T14:07:09Z", "1", ""}};
    ASSERT_TRUE(shell::write_explorer_snapshot(index, entries, {}, true));
    // Another install's classes and an unrelated verb, which must stay as they are.
    put(Hive::CurrentUser, "Software\\Classes\\CLSID\\{99999999-0000-0000-0000-000000000001}\\InprocServer32", "",
        RegValue::sz("/opt/other/shell/kzt_context_menu.so"));
    put(Hive::CurrentUser, "Software\\Classes\\*\\shell\\OtherApp", "MUIVerb", RegValue::sz("Other"));
    // Writing to the machine hive needs elevation. The .pdf handler stands for one that was there
    // first: registering the columns takes its place, and removing them has to put it back.
    as_admin([&] { put(Hive::LocalMachine, kHandlers + ".pdf", "", RegValue::sz("{11111111-2222-3333-4444-555555555555}")); });
  }
  // Off goes through the same call as on, with both switches false, so the tests cover the path
  // that a changed setting takes. The lines it reports are discarded.
  void register_user(bool on) {
    const AddVerbOperations verbs{[](const fs::path& p) { return verbs_are_current("", p); },
                                  [](const fs::path& p) { return register_add_verb("", p); }, [] { return remove_verbs(""); }};
    register_user_extensions({on, on, install, kProgram}, verbs, {[](std::string_view) {}, [](std::string_view) {}});
  }

  fs::path stamped = temp / "report.txt";
  fs::path plain = temp / "plain.txt";
  fs::path index = temp / "data" / "index" / "local-index.sqlite3";
};

TEST_F(ShellRegistration, TheUserExtensionsShowAndGoAndLeaveOtherKeysAlone) {
  const auto user_before = dump(Hive::CurrentUser);
  register_user(true);
  const auto menu = host({"menu", stamped.string()});
  // "Tavlin\n" is seven characters long, so only the first line of the menu is compared and the
  // items below it are free to change.
  EXPECT_EQ(menu.out.substr(0, 7), "Tavlin\n") << menu.out;
  const auto columns = host({"columns", temp.path().string(), stamped.string()});
  EXPECT_NE(columns.out.find("Stamped\n  " + stamped.string() + ": Stamped\n"), std::string::npos) << columns.out;
  const auto properties = host({"properties", stamped.string()});
  EXPECT_EQ(properties.out.substr(0, 7), "Tavlin\n") << properties.out;
  // Read through HKCR, the merged view of user and machine classes, although the verb was written
  // to the user's own.
  EXPECT_EQ(text(Hive::ClassesRoot, "*\\shell\\Tavlin.AddToTavlin", "MUIVerb"), "Add to Tavlin");
  // Checks only the values that were there before, as new ones are expected now. A value that had
  // vanished would read as an empty string through operator[], and that never equals a dumped
  // value, which holds at least a type number and a colon.
  for (const auto& [key, value] : user_before) EXPECT_EQ(dump(Hive::CurrentUser)[key], value) << key;

  register_user(false);
  EXPECT_EQ(host({"menu", stamped.string()}).out, "(no entry)\n");
  EXPECT_EQ(host({"columns", temp.path().string(), stamped.string()}).out, "");
  EXPECT_EQ(host({"properties", stamped.string()}).out, "(no page)\n");
  // After switching off the whole dump has to match, so a value left behind fails the test too.
  EXPECT_EQ(dump(Hive::CurrentUser), user_before);
}

TEST_F(ShellRegistration, RegisterBadgesElevatedThenRemoveBadgesPutsEverythingBack) {
  const auto machine_before = dump(Hive::LocalMachine);
  // Keys are listed apart from the dump because the dump holds values only: an empty key left
  // behind would not show in it.
  const auto machine_keys = keys(Hive::LocalMachine);
  const auto user_keys = keys(Hive::CurrentUser);
  // The program runs as a child process, so it gets its elevation through the environment;
  // as_admin changes it only for this process.
  tavlin::testing::ScopedEnv elevated("TAVLIN_PLATFORM_ELEVATED", "1");
  const auto registered = run(kProgram, {"--register-badges"});
  EXPECT_EQ(registered.exit_code, 0);
  EXPECT_EQ(registered.out,
            "register-badges: badges: registered (amber while stamping, green once stamped)\n"
            "register-badges: columns: registered (Stamped, Shared and Also in are in Details for 25 file types; schema ok)\n");
  // The overlay's registered name itself begins with two spaces. With the one the host prints
  // after the colon that makes three, against a single space before "(none)".
  EXPECT_EQ(host({"badges", stamped.string(), plain.string()}).out,
            stamped.string() + ":   OrvikFilesStamped\n" + plain.string() + ": (none)\n");
  EXPECT_EQ(host({"property-store", stamped.string()}).out,
            stamped.string() + ":\n  Stamped: Stamped\n  Shared: \n  Also in: Laptop\n");

  const auto removed = run(kProgram, {"--remove-badges"});
  EXPECT_EQ(removed.exit_code, 0);
  EXPECT_EQ(removed.out, "remove-badges: done\n");
  EXPECT_EQ(dump(Hive::LocalMachine), machine_before);
  EXPECT_EQ(keys(Hive::LocalMachine), machine_keys);
  EXPECT_EQ(keys(Hive::CurrentUser), user_keys);
  // Registering the columns also records a property schema under the platform root, and the
  // removal has to take that back as well.
  EXPECT_FALSE(fs::exists(temp / "platform" / "property-schemas.txt"));
  EXPECT_EQ(host({"badges", stamped.string()}).out, stamped.string() + ": (none)\n");
  EXPECT_EQ(host({"property-store", stamped.string()}).out, stamped.string() + ": (no property handler)\n");
}

TEST_F(ShellRegistration, UnelevatedTheSwitchesSayWhatTheyCouldNotDo) {
  const auto machine_before = dump(Hive::LocalMachine);
  // No value means the variable is unset, so an elevated setting in the environment of the test
  // run cannot leak in.
  tavlin::testing::ScopedEnv unelevated("TAVLIN_PLATFORM_ELEVATED", std::nullopt);
  const auto registered = run(kProgram, {"--register-badges"});
  // Being refused is not a failed run: the exit code stays 0 and the lines alone tell what was not
  // done.
  EXPECT_EQ(registered.exit_code, 0);
  EXPECT_EQ(registered.out,
            "register-badges: badges: could not register them (registry error 5: access is denied); administrator rights "
            "are needed\n"
            "register-badges: columns: could not register them (registry error 5: access is denied); administrator "
            "rights are needed\n");
  EXPECT_EQ(dump(Hive::LocalMachine), machine_before);
  // With nothing registered there is nothing to be refused, so the removal reports done even
  // without rights.
  EXPECT_EQ(run(kProgram, {"--remove-badges"}).out, "remove-badges: done\n");

  {
    // The elevation lasts only to the closing brace. The removal after it meets real registrations
    // without the rights to touch them.
    tavlin::testing::ScopedEnv elevated("TAVLIN_PLATFORM_ELEVATED", "1");
    ASSERT_EQ(run(kProgram, {"--register-badges"}).exit_code, 0);
  }
  const auto machine_registered = dump(Hive::LocalMachine);
  const auto removed = run(kProgram, {"--remove-badges"});
  EXPECT_EQ(removed.exit_code, 0);
  // "done" is kept for a removal without failures, so it must be missing next to the two error
  // lines.
  EXPECT_EQ(removed.out.find("remove-badges: done"), std::string::npos);
  EXPECT_NE(removed.out.find("remove-badges: badges: could not remove HKLM\\" + kOverlays +
                             "  OrvikFilesStamped: registry error 5: access is denied\n"),
            std::string::npos)
      << removed.out;
  EXPECT_NE(removed.out.find("remove-badges: columns: could not put back HKLM\\" + kHandlers +
                             ".pdf: registry error 5: access is denied\n"),
            std::string::npos)
      << removed.out;
  // A refused removal must not leave the registrations half taken apart.
  EXPECT_EQ(dump(Hive::LocalMachine), machine_registered);
}

TEST_F(ShellRegistration, TheSidebarEntryShowsTheTavlinFolderUntilItIsRemoved) {
  EXPECT_EQ(host({"sidebar"}).out, "(no entry)\n");
  auto sidebar = make_sidebar();
  ASSERT_TRUE(sidebar);
  const fs::path tavlin = temp / "home" / "Tavlin";
  // The target has to be set before registering, since the host prints the folder it finds in the
  // registry.
  sidebar_with_target(*sidebar, tavlin);
  ASSERT_TRUE(register_sidebar_entry(*sidebar, temp / "data" / "orvik-folder.ico"));
  // Registered in this process but read by the host in another, so the entry is checked through
  // the registry alone.
  EXPECT_EQ(host({"sidebar"}).out,
            "Tavlin: " + tavlin.string() + " (hidden from the desktop) " + std::string(shell::kNavigationPaneClass.text) + "\n");
  ASSERT_TRUE(remove_nav_entry(sidebar->clsid));
  EXPECT_EQ(host({"sidebar"}).out, "(no entry)\n");
}

}  // namespace
}  // namespace tavlin::app
