/*
 * Checks the navigation-pane entry and the clean-up of the old Sidebar folder against a private
 * registry and temporary folders. The fixture supplies a fresh record for each test and a sleep
 * that notes its length instead of waiting, so the retry paths run at once. Tests of the entry
 * compare registry values and count shell notices; tests of the clean-up build the old folder with
 * real links and then check that what the links point to survives.
 */
#include "app/explorer/sidebar.h"

#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/explorer/nav_entry.h"
#include "app/explorer/registry_fixture_test.h"
#include "app/folders/orvik_folder_walks.h"
#include "app/looks/desktop_ini.h"
#include "platform/shell/shell_notices.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;
namespace fs = std::filesystem;

// Written out here rather than taken from the shared class id, so a changed id fails the first
// test.
const std::string kClsid = "{24923BFA-2405-4573-98F1-A4E8FB7B1F07}";
const std::string kClass = "Software\\Classes\\CLSID\\" + kClsid;
const std::string kWow = "Software\\Classes\\Wow6432Node\\CLSID\\" + kClsid;

class Sidebar : public RegistryFixture {
 protected:
  void SetUp() override {
    sidebar = make_sidebar();
    ASSERT_TRUE(sidebar);
    fs::create_directories(tavlin);
  }
  // Counts all such notices so far in the test, so a check after several steps has to compare with
  // an earlier count. It gives 0 when the notices cannot be read.
  std::size_t assoc_notices() {
    auto notices = platform::read_shell_notices();
    return notices ? std::count_if(notices->begin(), notices->end(), [](const auto& n) { return n.event == "assoc-changed"; }) : 0;
  }
  static void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Has to stay byte for byte equal to columns_only_file in sidebar.cpp; otherwise the files
  // written with it count as other content and the whole-removal test fails.
  static std::string own_ini() {
    auto bytes = encode_utf16_with_bom("[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n");
    return std::string(bytes.begin(), bytes.end());
  }

  SidebarPtr sidebar;
  fs::path tavlin = temp / "home" / "Tavlin";
  fs::path icon = temp / "data" / "orvik-folder.ico";
  fs::path old = temp / "data" / "Orvik Files" / "Sidebar";
  std::vector<std::chrono::milliseconds> slept;
  // Records each wait and returns at once. It holds a reference to this fixture, so it must not
  // outlive it.
  RetrySleep sleep = [this](std::chrono::milliseconds d) { slept.push_back(d); };
};

TEST_F(Sidebar, TheRecordFollowsLocalAppDataAndItsTarget) {
  EXPECT_EQ(sidebar->clsid, kClsid);
  EXPECT_EQ(sidebar->old_folder, old);
  // No target is set yet, so the old folder is the answer.
  EXPECT_EQ(sidebar_target(*sidebar), old);
  EXPECT_EQ(sidebar_target(sidebar_with_target(*sidebar, tavlin)), tavlin);
  // The data folder can come from either variable, so both have to be gone before make_sidebar
  // answers null.
  tavlin::testing::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
  tavlin::testing::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_FALSE(make_sidebar());
}

// Follows one entry from its registration through damaged states to its removal.
TEST_F(Sidebar, TheEntryIsRegisteredCurrentAndRemoved) {
  sidebar_with_target(*sidebar, tavlin);
  ASSERT_TRUE(register_sidebar_entry(*sidebar, icon));
  EXPECT_EQ(assoc_notices(), 1u);
  EXPECT_EQ(text(Hive::CurrentUser, kClass + "\\DefaultIcon"), icon.string() + ",0");
  // Read from the Wow6432Node copy while the icon above is read from the main one, so both copies
  // are known to be written.
  EXPECT_EQ(text(Hive::CurrentUser, kWow + "\\Instance\\InitPropertyBag", "TargetFolderPath"), tavlin.string());
  EXPECT_EQ(platform::registry().get_dword(Hive::CurrentUser, kClass + "\\ShellFolder", "Attributes"), 0xF080004Du);
  EXPECT_TRUE(nav_entry_current(kClsid, tavlin));
  // Only ASCII case may differ.
  fs::path upper = tavlin.parent_path() / "TAVLIN";
  EXPECT_TRUE(nav_entry_current(kClsid, upper));
  EXPECT_FALSE(nav_entry_current(kClsid, tavlin / "x"));

  // An entry counts as current only with both copies in place, so deleting one is enough to make
  // it stale.
  ASSERT_TRUE(platform::registry().delete_tree(Hive::CurrentUser, kWow));
  EXPECT_FALSE(nav_entry_current(kClsid, tavlin));
  // The keys still name the right folder, but a pin value of 0 means the entry is not shown.
  put(Hive::CurrentUser, kClass, "System.IsPinnedToNameSpaceTree", RegValue::dword(0));
  EXPECT_FALSE(entry_shows_folder(Hive::CurrentUser, kClass, tavlin));
  // A pin value of 1 stored as a big-endian number also counts as shown.
  put(Hive::CurrentUser, kClass, "System.IsPinnedToNameSpaceTree", RegValue::dword_big_endian(1));
  EXPECT_TRUE(entry_shows_folder(Hive::CurrentUser, kClass, tavlin));

  // The Wow6432Node copy is already gone at this point, and the removal still has to succeed and
  // leave the hive empty.
  ASSERT_TRUE(remove_nav_entry(kClsid));
  EXPECT_TRUE(dump(Hive::CurrentUser).empty());
  EXPECT_FALSE(nav_entry_registered(kClsid));
  // Nothing there, and no NewStartPanel key at all: still a success.
  EXPECT_TRUE(remove_nav_entry(kClsid));
}

TEST_F(Sidebar, PointingAtAFolderWritesOnlyWhenSomethingChanged) {
  auto pointed = point_sidebar_at(*sidebar, tavlin, icon);
  ASSERT_TRUE(pointed);
  EXPECT_FALSE(*pointed);  // not registered: remembered for later
  EXPECT_EQ(sidebar_target(*sidebar), tavlin);
  EXPECT_TRUE(dump(Hive::CurrentUser).empty());

  ASSERT_TRUE(register_sidebar_entry(*sidebar, icon));
  const auto notices = assoc_notices();
  // Registering does not settle the record, so this call reads the keys, finds them current and
  // stores the revision without a write or a notice.
  EXPECT_FALSE(*point_sidebar_at(*sidebar, tavlin, icon));
  EXPECT_EQ(assoc_notices(), notices);

  // Same folder, stale registry: written again.
  put(Hive::CurrentUser, kClass + "\\Instance\\InitPropertyBag", "TargetFolderPath", RegValue::sz("/elsewhere"));
  // The folder is the same, but the write above moved the hive's revision on, so the keys are read
  // again and found to differ.
  EXPECT_TRUE(*point_sidebar_at(*sidebar, tavlin, icon));
  EXPECT_TRUE(nav_entry_current(kClsid, tavlin));

  // The keys are read again only after a write, and another process's write counts.
  EXPECT_FALSE(*point_sidebar_at(*sidebar, tavlin, icon));
  // A real second process is needed to show that the revision follows writes made outside this
  // one's Registry object.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::Registry own(platform::registry().root());
    // _exit ends the child without running the fixture's destructors or the test program's exit
    // handlers, which belong to the parent. Its code, 0 or 1, says whether the write worked.
    _exit(own.set_value(Hive::CurrentUser, kClass + "\\Instance\\InitPropertyBag", "TargetFolderPath",
                        RegValue::sz("/elsewhere"))
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(*point_sidebar_at(*sidebar, tavlin, icon));
  EXPECT_TRUE(nav_entry_current(kClsid, tavlin));

  const fs::path moved = temp / "home" / "Moved";
  // A new folder is written without asking whether the keys are current.
  EXPECT_TRUE(*point_sidebar_at(*sidebar, moved, icon));
  EXPECT_TRUE(nav_entry_current(kClsid, moved));
  // Three calls wrote since the count was taken: the stale value, the other process's value and
  // the move. The calls that answered false sent nothing.
  EXPECT_EQ(assoc_notices(), notices + 3);
}

TEST_F(Sidebar, TheOldFolderGoesOnlyWhenItHoldsLinksViewFoldersAndDesktopIni) {
  const fs::path target_folder = temp / "targets" / "Room";
  const fs::path target_file = temp / "targets" / "file.txt";
  write(target_folder / "kept.txt", "kept");
  write(target_file, "kept");
  // Two links and two view folders make the 4 in the clean report; the desktop.ini files are not
  // counted. The odd letter case and the other content are accepted here, since this clean-up goes
  // by name and file type.
  auto fill = [&] {
    fs::create_directories(old);
    fs::create_symlink(target_folder, old / "Room link");
    fs::create_symlink(target_file, old / "file link");
    write(old / "Rooms" / "desktop.ini", own_ini());
    write(old / "shared with ME" / "Desktop.ini", "other content");
    write(old / "desktop.ini", own_ini());
  };
  // extra runs after fill and adds the one entry that should block the removal. The report also
  // says whether the folder must still exist, through the word "left".
  struct Case {
    const char* what;
    std::function<void()> extra;
    std::string report;
  } cases[] = {
      {"clean", [] {}, "sidebar: removed the old Sidebar folder (4 link(s); no file was moved or deleted)"},
      {"a real file", [&] { write(old / "notes.txt", "mine"); },
       "sidebar: left the old Sidebar folder in place (notes.txt is a real file or folder)"},
      {"a view folder with another file", [&] { write(old / "Rooms" / "other.txt", "mine"); },
       "sidebar: left the old Sidebar folder in place (Rooms is a real file or folder)"},
  };
  // Without a target elsewhere, each case would be refused because the entry still shows the old
  // folder.
  sidebar_with_target(*sidebar, tavlin);
  for (const auto& c : cases) {
    fill();
    c.extra();
    EXPECT_EQ(old_sidebar_folder_report(*sidebar, sleep), c.report) << c.what;
    EXPECT_EQ(fs::exists(old), c.report.find("left") != std::string::npos) << c.what;
    if (fs::exists(old)) {
      // The links would have gone first, so finding one here proves that the listing turned the
      // folder down before any removal.
      EXPECT_TRUE(fs::is_symlink(old / "Room link")) << c.what << ": nothing removed";
    }
    // Removing a link must never reach through it to the target.
    EXPECT_TRUE(fs::exists(target_folder / "kept.txt")) << c.what;
    EXPECT_TRUE(fs::exists(target_file)) << c.what;
    fs::remove_all(temp / "data" / "Orvik Files");
  }
  EXPECT_FALSE(fs::exists(temp / "data" / "Orvik Files"));
  EXPECT_EQ(old_sidebar_folder_report(*sidebar, sleep), "sidebar: no old Sidebar folder to remove");
  // The folder no longer exists here, and the refusal still comes, because the target is compared
  // before the disk is looked at.
  sidebar_with_target(*sidebar, old);
  EXPECT_EQ(old_sidebar_folder_report(*sidebar, sleep),
            "sidebar: left the old Sidebar folder in place (the entry still shows this folder)");
}

TEST_F(Sidebar, TheWholeRemovalKeepsADesktopIniOfOtherContentAndItsFolder) {
  const fs::path target_folder = temp / "targets" / "Room";
  write(target_folder / "kept.txt", "kept");
  fs::create_directories(old);
  fs::create_symlink(target_folder, old / "Room link");
  write(old / "Rooms" / "desktop.ini", own_ini().substr(0, 10));  // a leading part counts as ours
  write(old / "desktop.ini", own_ini());
  ASSERT_TRUE(remove_sidebar_folder(*sidebar, sleep));
  // The parent is checked, not just Sidebar: it is removed too once nothing is left in it.
  EXPECT_FALSE(fs::exists(temp / "data" / "Orvik Files"));
  EXPECT_TRUE(fs::exists(target_folder / "kept.txt"));

  fs::create_directories(old);
  write(old / "desktop.ini", "[.ShellClassInfo]\r\n");
  // The file is not the system's own, so it stays, the folder is not empty and the removal ends in
  // an error.
  const auto removed = remove_sidebar_folder(*sidebar, sleep);
  EXPECT_FALSE(removed);
  EXPECT_TRUE(fs::exists(old / "desktop.ini"));
}

TEST_F(Sidebar, RemovalRetriesBusyAndNotEmptyWithGrowingSleeps) {
  const fs::path folder = temp / "busy";
  fs::create_directories(folder / "inside");
  // Not empty all along: six sleeps, then the last try decides.
  EXPECT_EQ(remove_empty_folder_with_retry(folder, sleep), std::errc::directory_not_empty);
  using std::chrono::milliseconds;
  // Each wait is double the one before, 1575 ms in all, and seven tries are made around the six
  // waits.
  EXPECT_EQ(slept, (std::vector<milliseconds>{milliseconds(25), milliseconds(50), milliseconds(100), milliseconds(200),
                                              milliseconds(400), milliseconds(800)}));
  // Emptied during the third sleep: done on the next try.
  slept.clear();
  // Removes the obstacle during the third wait, so the fourth try succeeds and no further wait is
  // recorded.
  RetrySleep emptying = [&](milliseconds d) {
    slept.push_back(d);
    if (slept.size() == 3) fs::remove(folder / "inside");
  };
  EXPECT_FALSE(remove_empty_folder_with_retry(folder, emptying));
  EXPECT_EQ(slept.size(), 3u);
  // Any other failure ends at once.
  slept.clear();
  // The folder went in the step before, so this is a failure that waiting cannot mend.
  EXPECT_EQ(remove_empty_folder_with_retry(folder, sleep), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(slept.empty());

  // Files: links and folders are left alone; a read-only file goes.
  write(temp / "f.txt", "x");
  fs::permissions(temp / "f.txt", fs::perms::owner_read);
  fs::create_symlink(temp / "f.txt", temp / "link");
  // The answer is false for a link left alone as well as for a file that was removed, so the
  // checks on disk are what tell the two apart.
  EXPECT_FALSE(remove_file_with_retry(temp / "link", sleep));
  EXPECT_TRUE(fs::is_symlink(temp / "link"));
  EXPECT_FALSE(remove_file_with_retry(temp / "f.txt", sleep));
  EXPECT_FALSE(fs::exists(temp / "f.txt"));
}

}  // namespace
}  // namespace tavlin::app
