/*
 * Checks which folders may be watched and how the commands add, list, rename and remove them,
 * using real folders in a temp tree. One fixture calls the checks directly and hands in the Tavlin
 * folder, the watched list and a fake environment, so each rule can be tried alone. The other goes
 * through the shared state: it sets the sync_folder preference in the index first, then makes a
 * change and reads the rows back. The system places tried, such as /etc and /var/lib, are judged
 * by the same checks as the temp folders.
 */
#include "app/folders/watched_folders.h"

#include <gtest/gtest.h>

#include <map>

#include "app/explorer/sidebar.h"
#include "app/testing/watch_index_test.h"
#include "core/index/folder_tables.h"
#include "core/index/prefs.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::write_file;

// A home folder, a data folder and a Tavlin folder in one temp tree, and the places built from a
// fake environment over that home.
class WatchedFolderChecks : public testing::WatchIndexTest {
 protected:
  WatchedFolderChecks() {
    for (const char* folder : {"home/Documents/Work", "home/.ssh", "home/Tavlin/inner", "home/Music"}) {
      fs::create_directories(dir_ / folder);
    }
    write_file(dir_ / "home/notes.txt", "x");
    // The link lies in the home but leads to a system folder, so refusing it shows that the target
    // is judged and not the link's own location.
    fs::create_directory_symlink("/etc", dir_ / "home/etc-link");
    env_["USERPROFILE"] = home().string();
    // The preference is written through the locked index; the lock is held until the constructor
    // returns.
    auto index = state_->index.lock();
    EXPECT_TRUE(index::pref_set(*index, "sync_folder", tavlin().string()));
  }
  fs::path home() const { return dir_ / "home"; }
  fs::path tavlin() const { return dir_ / "home/Tavlin"; }
  // Built anew on each call, so a test that edits env_ sees the change at its next check. A name
  // missing from the map counts as unset, which keeps the real machine's variables out of the
  // result.
  ProtectedPlaces places() const {
    return protected_places({state_->data_folder}, [this](std::string_view name) -> std::optional<std::string> {
      auto found = env_.find(std::string(name));
      if (found == env_.end()) return std::nullopt;
      return found->second;
    });
  }
  std::expected<fs::path, WatchRefusal> check(const std::string& text, const std::vector<fs::path>& watched = {}) {
    return check_watch_folder(text, tavlin(), watched, places(), kWatchedFolderLimit);
  }

  std::map<std::string, std::string> env_;
};

// Spaces, tabs and quotes at both ends are dropped before the text is judged, even when the quotes
// do not pair up, and a text with nothing left is NotFound. A relative path, a ".." step or a
// "//?/" prefix is NotAllowed, although the last two name the Documents folder that the first case
// accepts. The Tavlin folder and what lies inside it are AlreadyAdded even with an empty watched
// list.
TEST_F(WatchedFolderChecks, EachTextMeetsItsRefusalOrIsAccepted) {
  const std::optional<WatchRefusal> accepted;
  const auto not_found = WatchRefusal::NotFound;
  const auto not_allowed = WatchRefusal::NotAllowed;
  const auto already = WatchRefusal::AlreadyAdded;
  const std::string docs = (home() / "Documents").string();
  const struct {
    std::string text;
    std::optional<WatchRefusal> expected;
  } cases[] = {
      {" \t\"\"" + docs + "\" ", accepted},
      {"", not_found},
      {"  \"\" ", not_found},
      {"Documents", not_allowed},
      {docs + "/../Documents", not_allowed},
      {docs + std::string(1, '\0') + "x", not_found},
      {"//?/" + docs, not_allowed},
      {(home() / "notes.txt").string(), WatchRefusal::NotAFolder},
      {(home() / "missing").string(), not_found},
      {"/", not_allowed},
      {home().string(), not_allowed},
      {home().parent_path().string(), not_allowed},
      {(home() / ".ssh").string(), not_allowed},
      {"/etc", not_allowed},
      {"/usr/share", not_allowed},
      {(home() / "etc-link").string(), not_allowed},
      {state_->data_folder.string(), not_allowed},
      {tavlin().string(), already},
      {(tavlin() / "inner").string(), already},
  };
  for (const auto& c : cases) {
    auto result = check(c.text);
    if (c.expected) {
      // The error may only be read from a refusal, so an unexpected acceptance has to end the test
      // here.
      ASSERT_FALSE(result) << c.text;
      EXPECT_EQ(result.error(), *c.expected) << c.text;
    } else {
      // The streamed part is evaluated only when the expectation fails, so error() is not read
      // from an accepted result.
      EXPECT_TRUE(result) << c.text << ": " << refusal_code(result.error());
    }
  }
  // The answer is the real path with links followed, not the text that was typed.
  EXPECT_EQ(check(docs).value(), fs::canonical(docs));
}

TEST_F(WatchedFolderChecks, AFolderHoldingTheDataFolderOrTheTavlinFolderIsRefused) {
  // Without a profile, the temp root can no longer be refused as the profile's parent, which
  // leaves the data folder inside it as the reason.
  env_.erase("USERPROFILE");
  EXPECT_EQ(check(dir_.path().string()).error(), WatchRefusal::NotAllowed) << "holds the data folder";
  // No own folders and an empty environment, so the refusal has to come from the Tavlin folder
  // argument. Holding that folder is NotAllowed, while being it or lying inside it is
  // AlreadyAdded.
  auto elsewhere = check_watch_folder(home().string(), tavlin(), {}, protected_places({}, [](auto) {
                                        return std::optional<std::string>();
                                      }),
                                      kWatchedFolderLimit);
  EXPECT_EQ(elsewhere.error(), WatchRefusal::NotAllowed) << "holds the Tavlin folder";
}

TEST_F(WatchedFolderChecks, ProtectedNamesAnywhereAndOtherMembers) {
  fs::create_directories(dir_ / "home/Music/$RECYCLE.BIN");
  fs::create_directories(dir_ / "programs/app");
  env_["ProgramFiles"] = (dir_ / "programs").string();
  EXPECT_TRUE(is_protected_place(dir_ / "home/Music/$RECYCLE.BIN", places()));
  // This folder is never created: the name alone protects it, wherever it lies.
  EXPECT_TRUE(is_protected_place(dir_ / "home/Music/System Volume Information", places()));
  EXPECT_TRUE(is_protected_place(dir_ / "programs/app", places()));
  EXPECT_FALSE(is_protected_place(dir_ / "home/Music", places()));
  EXPECT_FALSE(is_protected_place(dir_ / "home/Musicals", places()));
  const auto system_only = protected_places({}, [](auto) { return std::optional<std::string>(); });
  // An exception lifted out of the system folders, while its neighbour /var/lib stays protected.
  EXPECT_FALSE(is_protected_place("/var/tmp", system_only));
  EXPECT_TRUE(is_protected_place("/var/lib", system_only));
  EXPECT_TRUE(is_protected_place("/", system_only));
}

TEST_F(WatchedFolderChecks, AWatchedFolderInsideHoldingOrAgainThroughALinkOrCaseIsAlreadyAdded) {
  const fs::path work = fs::canonical(home() / "Documents/Work");
  // On a case-sensitive file system this is a second folder beside Work. It still counts as
  // already added, because the comparison ignores case.
  fs::create_directories(home() / "Documents/work");
  fs::create_directory_symlink(work, home() / "work-link");
  const std::vector<fs::path> watched{work};
  // In turn: the folder itself, the same with a "." step, its parent, a link to it and its other
  // spelling.
  for (const auto& text : {work, work / ".", home() / "Documents", home() / "work-link", home() / "Documents/work"}) {
    auto result = check(text.string(), watched);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), WatchRefusal::AlreadyAdded) << text;
  }
  fs::create_directories(work / "sub");
  EXPECT_EQ(check((work / "sub").string(), watched).error(), WatchRefusal::AlreadyAdded);
}

TEST_F(WatchedFolderChecks, FortyNineFoldersAtMost) {
  std::vector<fs::path> watched;
  // These folders do not exist on disk, yet they count towards the limit. With a limit of 50, 49
  // watched folders refuse the next one and 48 still let it in.
  for (int i = 0; i < 49; ++i) watched.push_back(dir_ / ("w" + std::to_string(i)));
  fs::create_directories(home() / "Music/next");
  EXPECT_EQ(check((home() / "Music").string(), watched).error(), WatchRefusal::NotAllowed);
  watched.pop_back();
  EXPECT_TRUE(check((home() / "Music").string(), watched));
}

// Runs the commands against the index in state_. The rows come from a progress table of the
// fixture's own, so a test can set a folder's progress without a scan.
class WatchedFolderCommands : public testing::WatchIndexTest {
 protected:
  WatchedFolderCommands() {
    fs::create_directories(dir_ / "mine/Photos 2024");
    fs::create_directories(dir_ / "mine/Other");
    auto index = state_->index.lock();
    EXPECT_TRUE(index::pref_set(*index, "sync_folder", (dir_ / "Tavlin").string()));
  }
  nlohmann::json rows() { return list_watched_folder_rows(*state_, tables_); }
  DeviceFolderTables tables_;
};

TEST_F(WatchedFolderCommands, AddListRenameAndRemove) {
  auto added = add_watched_folder(*state_, (dir_ / "mine/Photos 2024").string(), std::nullopt);
  ASSERT_TRUE(added) << refusal_code(added.error());
  auto listed = rows();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["label"], "Photos 2024");
  EXPECT_EQ(listed[0]["path"], index::path_text(fs::canonical(dir_ / "mine/Photos 2024")));
  // No progress has been recorded for the new folder yet, so both counts show as zero.
  EXPECT_EQ(listed[0]["status"], "Reading 0 of 0 files");
  const std::string key = listed[0]["folderKey"];
  EXPECT_EQ(key.size(), 33u);

  FolderProgress counted;
  counted.total = 1234;
  counted.state = ProgressState::Watched;
  // Progress is found by folder key. The lock ends with this statement, before rows() reads the
  // table.
  tables_.progress.lock()->insert({key, counted});
  EXPECT_EQ(rows()[0]["status"], "1234 files, watched");

  auto again = add_watched_folder(*state_, (dir_ / "mine/Photos 2024").string(), std::nullopt);
  EXPECT_EQ(again.error(), WatchRefusal::AlreadyAdded);
  auto labelled = add_watched_folder(*state_, (dir_ / "mine/Other").string(), "  from the phone ");
  ASSERT_TRUE(labelled);

  // An empty or blank label falls back to "Folder", a path turns into words without its drive, and
  // 130 characters are cut to 120.
  for (const auto& [label, expected] : std::vector<std::pair<std::string, std::string>>{
           {"", "Folder"}, {"   ", "Folder"}, {"C:/Old/Stuff", "Old Stuff"}, {std::string(130, 'a'), std::string(120, 'a')}}) {
    auto renamed = watched_folder_rename(*state_, key, label);
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ((*renamed)[0]["label"], expected) << label;
  }
  const auto before = watched_folders_list(*state_).value();
  EXPECT_EQ(before[1]["label"], "from the phone");
  // An unknown key is no error: renaming or removing it answers the unchanged rows.
  EXPECT_EQ(watched_folder_rename(*state_, "k-unknown", "x").value(), before);
  EXPECT_EQ(watched_folder_remove(*state_, "k-unknown").value(), before);

  auto removed = watched_folder_remove(*state_, key);
  ASSERT_TRUE(removed);
  ASSERT_EQ(removed->size(), 1u);
  EXPECT_EQ((*removed)[0]["label"], "from the phone");
}

TEST_F(WatchedFolderCommands, TheSidebarFolderIsAnOwnFolderLikeTheDataFolder) {
  const fs::path sidebar = dir_ / "local" / "Orvik Files" / "Sidebar";
  fs::create_directories(sidebar / "inside");
  state_->sidebar = std::make_shared<SidebarEntry>();
  state_->sidebar->old_folder = sidebar;
  // The three relations to an own folder: the folder itself, one inside it and one holding it. The
  // last add shows that an unrelated folder still passes with the sidebar set.
  for (const fs::path& folder : {sidebar, sidebar / "inside", dir_ / "local"}) {
    auto added = add_watched_folder(*state_, folder.string(), std::nullopt);
    ASSERT_FALSE(added) << folder;
    EXPECT_EQ(added.error(), WatchRefusal::NotAllowed) << folder;
  }
  EXPECT_TRUE(add_watched_folder(*state_, (dir_ / "mine/Other").string(), std::nullopt));
}

// A refusal reaches the caller as the sentence to show, not as the code word; a success answers
// the rows, here the single new one.
TEST_F(WatchedFolderCommands, TheAddCommandAnswersARefusalWithItsText) {
  auto refused = watched_folder_add(*state_, "/etc");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Tavlin can't watch that place. Choose a folder of your own, not a drive or a system folder.");
  auto added = watched_folder_add(*state_, (dir_ / "mine/Other").string());
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->size(), 1u);
}

}  // namespace
}  // namespace tavlin::app
