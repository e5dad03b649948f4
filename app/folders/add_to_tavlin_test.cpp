/*
 * Runs the add-to-Tavlin copy against real temporary folders, then the menu verb that wraps it.
 * The first fixture builds a home, a data folder and a target path, and its tests check the
 * returned item or error text together with what is left on disk. The tests on deep trees use
 * descriptor helpers, because ordinary paths would be too long there. The second fixture adds an
 * index, shared state, a recording window host and an engine double, so that one verb call can be
 * judged by its windows, notices, flags and engine calls.
 */
#include "app/folders/add_to_tavlin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <thread>

#include "app/testing/engine_double.h"
#include "base/unique_fd.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "platform/desktop/desktop_notices.h"
#include "platform/ui/recording_window_host.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::entry_names;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

// Looks at every level of the tree, so a temporary file left deep inside a copied folder is found
// as well as one beside it.
bool holds_temporary_files(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") return true;
  }
  return false;
}

// The levels are counted below top: with levels 2 the file is top/l1/l2/bottom.txt. Only the file
// is written here, so write_file has to create the folders on the way.
void make_nested(const fs::path& top, int levels) {
  fs::path folder = top;
  for (int level = 1; level <= levels; ++level) folder /= "l" + std::to_string(level);
  write_file(folder / "bottom.txt", "deep");
}

// Folders made and removed through descriptors, for trees whose full paths pass PATH_MAX.
void make_long_chain(int at, const std::string& name, int levels) {
  // Each level is created and opened relative to its parent's descriptor, so no single call sees
  // more than one name of the path. With levels 1 the new folder gets end.txt and the recursion
  // stops.
  ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
  UniqueFd folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY));
  if (levels == 1) {
    UniqueFd file(::openat(folder.get(), "end.txt", O_WRONLY | O_CREAT, 0644));
    ASSERT_EQ(::write(file.get(), "end", 3), 3);
    return;
  }
  make_long_chain(folder.get(), name, levels - 1);
}

// The chain's depth and whether it ends in end.txt.
std::pair<int, bool> walk_long_chain(int at, const std::string& name) {
  UniqueFd folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY));
  // A folder that can't be opened counts as depth 0 with no end, so a chain cut short gives a
  // smaller depth and false. A full chain of 25 answers 1 at the bottom and gains 1 on each of the
  // 24 returns.
  if (!folder.valid()) return {0, false};
  struct stat info {};
  if (::fstatat(folder.get(), "end.txt", &info, 0) == 0) return {1, info.st_size == 3};
  auto [depth, ends] = walk_long_chain(folder.get(), name);
  return {depth + 1, ends};
}

// Removes from the bottom up, since AT_REMOVEDIR works only on an empty folder. The recursion ends
// where no child of that name opens, and the inner block closes the descriptor before its folder
// is removed.
void remove_long_chain(int at, const std::string& name) {
  {
    UniqueFd folder(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder.valid()) return;
    ::unlinkat(folder.get(), "end.txt", 0);
    remove_long_chain(folder.get(), name);
  }
  ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

// One row of a refusal table: the item to add and the exact error text expected for it.
struct Refusal {
  fs::path item;
  std::string text;
};

// Members are initialised in order, so dir must stay first and home and data must come before
// places, which is built from them. The lookup answers only USERPROFILE, which keeps the machine's
// real environment out of the protected places.
struct AddToTavlinTest : ::testing::Test {
  tavlin::testing::TempDir dir;
  fs::path home = dir / "home";
  fs::path tavlin = dir / "work" / "Tavlin";
  fs::path data = dir / "data";
  ProtectedPlaces places = protected_places({data}, [this](std::string_view name) -> std::optional<std::string> {
    if (name == "USERPROFILE") return home.string();
    return std::nullopt;
  });

  // Creates home and data but not the target folder, so the first add of a test also has to cope
  // with a missing target.
  void SetUp() override {
    fs::create_directories(home);
    fs::create_directories(data);
  }
  std::expected<AddedItem, std::string> add(const fs::path& item) { return add_to_tavlin(item, tavlin, places); }
  // Each row is traced by its item, so a failure names the path. The ASSERT leaves the helper
  // before error() is read, which would be undefined on a result that holds a value.
  void expect_refused(std::span<const Refusal> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.item);
      auto refused = add(c.item);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), c.text);
    }
  }
};

// The same source is added three times; the first copy keeps its name and numbering starts at 2,
// placed before the extension.
TEST_F(AddToTavlinTest, SameNamesGetTheNextFreeNumber) {
  write_file(dir / "report.pdf", "pdf");
  for (const std::string want : {"report.pdf", "report 2.pdf", "report 3.pdf"}) {
    auto added = add(dir / "report.pdf");
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->target, tavlin / want);
    EXPECT_EQ(added->files, 1u);
    EXPECT_EQ(read_file(tavlin / want), "pdf");
  }
  // A leading dot does not start an extension: the second copy is ".config 2", with the number
  // after the whole name.
  write_file(dir / "src" / ".config" / "settings", "s");
  for (const std::string want : {".config", ".config 2"}) {
    auto added = add(dir / "src" / ".config");
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->target, tavlin / want);
    EXPECT_EQ(read_file(tavlin / want / "settings"), "s");
  }
  EXPECT_FALSE(holds_temporary_files(tavlin));
}

// Photos is a dangling link, which a check that follows links would report as missing, yet the
// name must count as taken. For archive.tar.gz the stem is "archive.tar", and since both the plain
// name and number 2 exist, the answer is "archive.tar 3.gz".
TEST_F(AddToTavlinTest, FreeNamesSplitAtTheLastDotAndCountLinksAsTaken) {
  fs::create_directories(dir / "t");
  fs::create_symlink(dir / "nowhere", dir / "t" / "Photos");  // dangling, still there
  write_file(dir / "t" / "archive.tar.gz", "");
  write_file(dir / "t" / "archive.tar 2.gz", "");
  EXPECT_EQ(free_target_name(dir / "t", "Photos"), dir / "t" / "Photos 2");
  EXPECT_EQ(free_target_name(dir / "t", "archive.tar.gz"), dir / "t" / "archive.tar 3.gz");
  EXPECT_EQ(free_target_name(dir / "t", "fresh.txt"), dir / "t" / "fresh.txt");
}

// Fixes the depth limit from both sides: a file 64 folders below the chosen one is copied, one at
// 65 is refused. The refusal comes from inside the copy, so the listing must show that the part
// already copied is gone.
TEST_F(AddToTavlinTest, SixtyFourLevelsCopyAndOneMoreLeavesNothing) {
  make_nested(dir / "deep64", 64);
  auto added = add(dir / "deep64");
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->files, 1u);

  make_nested(dir / "deep65", 65);
  auto refused = add(dir / "deep65");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The copy did not finish: folders inside folders go too deep");
  EXPECT_EQ(entry_names(tavlin), std::vector<std::string>{"deep64"});
  EXPECT_FALSE(holds_temporary_files(tavlin));
}

// The same kinds of entry are treated in two ways: inside a chosen folder they are dropped
// silently, but chosen directly they give an error.
TEST_F(AddToTavlinTest, LinksAndPipesInsideAreSkippedAndRefusedWhenChosen) {
  write_file(dir / "src" / "real.txt", "r");
  write_file(dir / "outside" / "secret", "s");
  fs::create_symlink(dir / "outside", dir / "src" / "folder-link");
  fs::create_symlink(dir / "src" / "real.txt", dir / "src" / "file-link");
  ASSERT_EQ(::mkfifo((dir / "src" / "pipe").c_str(), 0600), 0);

  auto added = add(dir / "src");
  ASSERT_TRUE(added) << added.error();
  // Following folder-link would bring in "secret", and following file-link would copy real.txt a
  // second time, so a count of 1 shows that neither was followed.
  EXPECT_EQ(added->files, 1u);
  EXPECT_EQ(entry_names(tavlin / "src"), std::vector<std::string>{"real.txt"});

  const Refusal cases[] = {
      {dir / "src" / "folder-link", "That is a shortcut or link. Copy the real file or folder."},
      {dir / "src" / "file-link", "That is a shortcut or link. Copy the real file or folder."},
      {dir / "src" / "pipe", "The copy did not finish: not a regular file"},
      {"/dev/null", "The copy did not finish: not a regular file"},
  };
  expect_refused(cases);
  // Only the earlier copy is listed, so none of the four refusals left an entry behind.
  EXPECT_EQ(entry_names(tavlin), std::vector<std::string>{"src"});
}

// The table covers a missing item, items in the target, a parent of the target, and protected
// places. dir/work contains the target, so copying it would put the folder inside itself. The
// final listing shows that no refused item was added.
TEST_F(AddToTavlinTest, PlacesThatCannotBeCopiedAreRefusedWithTheirTexts) {
  write_file(tavlin / "inside.txt", "i");
  const Refusal cases[] = {
      {dir / "missing", "Tavlin can't find that."},
      {tavlin / "inside.txt", "That is already in your Tavlin folder."},
      {tavlin, "That is already in your Tavlin folder."},
      {dir / "work", "That folder holds your Tavlin folder, so it can't be copied into it."},
      {home, "Tavlin won't copy a drive or a system folder."},
      {data, "Tavlin won't copy a drive or a system folder."},
      {"/", "Tavlin won't copy a drive or a system folder."},
      {"/usr/share", "Tavlin won't copy a drive or a system folder."},
  };
  expect_refused(cases);
  EXPECT_EQ(entry_names(tavlin), std::vector<std::string>{"inside.txt"});
}

// The system-folder rule applies to the folder itself, not to a file chosen from it: /usr/share is
// refused in the test above, while a licence file below it is copied. The test is skipped on
// machines without that file.
TEST_F(AddToTavlinTest, AFileFromASystemFolderAndAnEmptyFolderAreCopied) {
  const fs::path system_file = "/usr/share/common-licenses/GPL-3";
  if (!fs::is_regular_file(system_file)) GTEST_SKIP() << "no " << system_file;
  auto added = add(system_file);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(read_file(tavlin / "GPL-3"), read_file(system_file));

  fs::create_directories(dir / "Empty");
  added = add(dir / "Empty");
  ASSERT_TRUE(added) << added.error();
  // An empty folder is a success with a count of 0, not an error, and the count text uses the
  // plural for 0.
  EXPECT_EQ(added->files, 0u);
  EXPECT_EQ(file_count_text(0), "0 files");
  EXPECT_EQ(file_count_text(1), "1 file");
  EXPECT_EQ(file_count_text(2), "2 files");
}

// Each level adds 201 bytes with its slash, so 25 levels make 5,025, past Linux's PATH_MAX of
// 4,096, while a 200-byte name stays under the 255-byte limit for one name. The depth of 25 is
// well below the limit of 64, so only path length is tested.
TEST_F(AddToTavlinTest, ATreePastPathMaxIsCopied) {
  const std::string name(200, 'd');
  fs::create_directories(dir / "long");
  UniqueFd source(::open((dir / "long").c_str(), O_RDONLY | O_DIRECTORY));
  make_long_chain(source.get(), name, 25);  // about 5,000 bytes of path

  auto added = add(dir / "long");
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->files, 1u);
  UniqueFd copy(::open((tavlin / "long").c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_EQ(walk_long_chain(copy.get(), name), std::make_pair(25, true));
  // Both chains are taken down through descriptors, because their full paths are too long to hand
  // to a single call.
  remove_long_chain(source.get(), name);
  remove_long_chain(copy.get(), name);
}

// Two threads add items of the same name from different folders. Which one gets the plain name is
// left open, so the test asks only that the targets differ. The 1 MiB files make it likelier that
// the copies overlap in time.
TEST_F(AddToTavlinTest, AddsOfOneNameAtOnceBothLand) {
  write_file(dir / "a" / "report.pdf", std::string(1 << 20, 'a'));
  write_file(dir / "b" / "report.pdf", std::string(1 << 20, 'b'));
  for (int i = 0; i < 5; ++i) write_file(dir / "a" / "Photos" / std::to_string(i), "a");
  for (int i = 0; i < 5; ++i) write_file(dir / "b" / "Photos" / std::to_string(i), "b");
  for (const std::string item : {"report.pdf", "Photos"}) {
    SCOPED_TRACE(item);
    // Each thread writes only its own result, and both are joined before either is read, so the
    // results need no lock.
    std::expected<AddedItem, std::string> first, second;
    std::thread one([&] { first = add(dir / "a" / item); });
    std::thread two([&] { second = add(dir / "b" / item); });
    one.join();
    two.join();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->target, second->target);
    EXPECT_EQ(first->files, second->files);
  }
  // A space sorts before a dot, which puts "report 2.pdf" ahead of "report.pdf".
  EXPECT_EQ(entry_names(tavlin), (std::vector<std::string>{"Photos", "Photos 2", "report 2.pdf", "report.pdf"}));
  // The sources hold different letters, so equal contents would mean that one copy had replaced
  // the other.
  EXPECT_NE(read_file(tavlin / "report.pdf"), read_file(tavlin / "report 2.pdf"));
  EXPECT_EQ(read_file(tavlin / "report.pdf").size(), std::size_t{1} << 20);
  EXPECT_EQ(entry_names(tavlin / "Photos 2").size(), 5u);
  EXPECT_FALSE(holds_temporary_files(tavlin));
}

// Drive paths and server shares gain the extended prefix, and forward slashes become backslashes
// because Windows does not convert them in extended paths. Paths that already have a prefix stay
// as they are. So do relative ones, among them "C:relative", which depends on the drive's current
// folder.
TEST(ExtendedPaths, WindowsFormsGainTheirPrefix) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {R"(C:\Users\me\report.pdf)", R"(\\?\C:\Users\me\report.pdf)"},
      {"D:/Work/a", R"(\\?\D:\Work\a)"},
      {R"(\\server\share\x)", R"(\\?\UNC\server\share\x)"},
      {R"(\\?\C:\already)", R"(\\?\C:\already)"},
      {R"(\\.\pipe\name)", R"(\\.\pipe\name)"},
      {R"(Work\a)", R"(Work\a)"},
      {"C:relative", "C:relative"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_extended_path(c.in), c.out) << c.in;
}

// The environment variable is declared before app, so it is already set when the app loop is
// created.
struct RunAddVerbTest : ::testing::Test {
  tavlin::testing::TempDir dir;
  tavlin::testing::ScopedEnv platform_root{"TAVLIN_PLATFORM_ROOT", (dir / "platform").string()};
  platform::AppHandle app = platform::AppLoop::create({1, 1});
  std::shared_ptr<platform::RecordingWindowHost> host = std::make_shared<platform::RecordingWindowHost>();
  std::shared_ptr<tavlin::testing::EngineDouble> engine = std::make_shared<tavlin::testing::EngineDouble>();
  std::shared_ptr<AppState> state;

  // Prepares everything except the setup_done preference, so each test starts before set-up and
  // calls finish_setup when it needs the later state. The folder preference is written first
  // because the connection is then moved into the state.
  void SetUp() override {
    fs::create_directories(dir / "data");
    auto index = index::open_index(index::index_path(dir / "data"));
    ASSERT_TRUE(index);
    ASSERT_TRUE(index::pref_set(*index, "sync_folder", (dir / "Tavlin").string()));
    state = std::make_shared<AppState>(AppStateInit{"https://web.example", dir / "data", {}, std::move(*index), {}, {}});
    app->set_window_host(host);
    app->manage<AppState>(state);
    app->manage<Engine>(engine);
  }
  // The lock is a temporary that lives until the end of the full expression, so it is held for the
  // whole write.
  void finish_setup() { ASSERT_TRUE(index::pref_set(*state->index.lock(), "setup_done", "1")); }
  // A failed read counts as no notices, so a test that expects notices fails on the comparison
  // instead of on the read.
  std::vector<platform::RecordedNotice> notices() { return platform::read_recorded_notices().value_or(std::vector<platform::RecordedNotice>{}); }
  bool any_flag() {
    return state->watch_round_wanted || state->rescan_wanted || state->device_folders_wanted ||
           state->device_report_wanted;
  }
};

// Before set-up the verb must leave no trace besides the window request: no target folder, notice,
// raised flag or engine call.
TEST_F(RunAddVerbTest, BeforeSetUpOnlyTheSetUpWindowOpens) {
  write_file(dir / "report.pdf", "pdf");
  run_add_verb((dir / "report.pdf").string(), app);
  const auto requests = host->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].op, "create");
  EXPECT_EQ(requests[0].label, "setup");
  EXPECT_TRUE(requests[0].detail.starts_with("setup.html#2|")) << requests[0].detail;
  EXPECT_FALSE(fs::exists(dir / "Tavlin"));
  EXPECT_TRUE(notices().empty());
  EXPECT_FALSE(any_flag());
  EXPECT_TRUE(engine->calls().empty());
}

// A successful add raises all four flags and asks the engine for exactly one sync. The engine's
// calls are compared before the later adds, which would otherwise change the list.
TEST_F(RunAddVerbTest, AnAddWakesTheLoopsAndSaysWhatWasCopied) {
  finish_setup();
  write_file(dir / "report.pdf", "pdf");
  run_add_verb((dir / "report.pdf").string(), app);
  EXPECT_TRUE(state->watch_round_wanted && state->rescan_wanted && state->device_folders_wanted &&
              state->device_report_wanted);
  EXPECT_EQ(engine->calls(), std::vector<std::string>{"sync_now"});
  EXPECT_EQ(read_file(dir / "Tavlin" / "report.pdf"), "pdf");

  write_file(dir / "a<b>.txt", "markup stays text");
  run_add_verb((dir / "a<b>.txt").string(), app);
  run_add_verb((dir / "missing.txt").string(), app);
  // Notices are compared as one list in call order, the failed add included. The name with angle
  // brackets must appear unescaped, and no window may open for any of the three calls.
  EXPECT_EQ(notices(), (std::vector<platform::RecordedNotice>{
                           {"Added to Tavlin",
                            "report.pdf (1 file) was copied into your Tavlin folder and will sync. The original is "
                            "untouched."},
                           {"Added to Tavlin",
                            "a<b>.txt (1 file) was copied into your Tavlin folder and will sync. The original is "
                            "untouched."},
                           {"Tavlin couldn't do that", "Tavlin can't find that."},
                       }));
  EXPECT_TRUE(host->requests().empty());
}

}  // namespace
}  // namespace tavlin::app
