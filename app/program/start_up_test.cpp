/*
 * Runs start_up against temporary folders and a platform root of its own, with recording functions
 * in some of the seams and the others left empty. The tests check which window comes first, what
 * is published to the registry, and which failures become lines while the start goes on and which
 * end it. Each start takes the inputs, the seams and the stored credential as they stand at that
 * moment, so a test changes them first and then calls start(). Lines and calls pile up over
 * several starts in one test until the test clears them.
 */
#include "app/program/start_up.h"

#include <gtest/gtest.h>

#include "app/program/composition.h"
#include "app/windows/run_entry.h"
#include "core/app_identity.h"
#include "core/index/explorer_files.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "platform/registry/registry.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

using testing::ScopedEnv;

// A private home, data home and platform root, the seams recording what start-up asked of them.
class StartUpTest : public ::testing::Test {
 protected:
  // Must stay the first member: the environment values below are built from it, and members are
  // initialised in order of declaration and destroyed in reverse, so the folder outlives the
  // variables that point into it.
  testing::TempDir temp;
  ScopedEnv home{"HOME", (temp / "home").string()};
  ScopedEnv data_home{"XDG_DATA_HOME", (temp / "data").string()};
  ScopedEnv platform_root{"TAVLIN_PLATFORM_ROOT", (temp / "platform").string()};
  std::vector<std::string> lines;  // "out: …" and "err: …"
  std::vector<std::string> calls;
  std::optional<std::string> credential;
  StartUpSeams seams;
  StartUpInputs inputs;

  void SetUp() override {
    inputs.args = {"/opt/tavlin/orvik_files_garrowick"};
    inputs.web_base_url = "https://tavlin.example";
    inputs.program_path = "/opt/tavlin/orvik_files_garrowick";
    // Reads the member at the time of the call, so a test can set the credential after SetUp has
    // run.
    inputs.stored_credential = [this] { return credential; };
    const auto record = [this](std::string name) { calls.push_back(std::move(name)); };
    // Copies the recorder, which holds the fixture pointer, so the seam stays valid after SetUp
    // returns and its local variables are gone.
    seams.show_setup_window = [=](const platform::AppHandle&, std::string_view page) {
      record("window " + std::string(page));
      return std::expected<void, std::string>{};
    };
    // Both windows share one recorder, so the page name alone tells them apart in the calls.
    seams.show_popover_window = seams.show_setup_window;
    seams.build_tray_icon = [=](const platform::AppHandle&) {
      record("tray");
      return std::expected<void, std::string>{};
    };
    seams.start_theme_watcher = [=](const platform::AppHandle&) { record("theme watcher"); };
    seams.start_watch_loop = [=](const platform::AppHandle&, const AppPtr&, const EnginePtr&) {
      record("watch loop");
      return std::expected<void, std::string>{};
    };
  }

  std::filesystem::path data_folder() const { return temp / "data" / std::string(kAppIdentifier); }

  // An index made before the start, as an earlier run leaves it.
  Connection earlier_index() {
    // The folder has to exist before the index file can be made in it.
    std::filesystem::create_directories(data_folder());
    return index::open_index(data_folder() / "local-index.sqlite3").value();
  }

  std::expected<void, std::string> start() {
    OutputLines out{[this](std::string_view l) { lines.push_back("out: " + std::string(l)); },
                    [this](std::string_view l) { lines.push_back("err: " + std::string(l)); }};
    // Each call makes a new loop and drops the handle to the previous one, while the folders, the
    // index and the registry keep what the earlier start left there. Tests that start twice rely
    // on this.
    app = platform::AppLoop::create();
    return start_up(app, inputs, seams, out);
  }

  // A value that is missing and one that cannot be read both come back as none.
  std::optional<std::string> published(std::string_view name) {
    auto value = platform::registry().get_text(platform::Hive::CurrentUser, process_identity().registry_key, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
  }

  platform::AppHandle app;
};

TEST_F(StartUpTest, FirstWindowFollowsSignInSetUpAndOrvikFolders) {
  struct Case {
    const char* label;
    bool signed_in;
    // As stored in the index; nullptr leaves the preference unset.
    const char* setup_done;
    bool orvik_folder;
    std::vector<std::string> extra_args;
    const char* window;  // nullptr: none
  };
  // A signed-out person gets the set-up page even when set-up is done. For a signed-in one, "1"
  // counts as done and "true" does not, so the latter still leads to step 2. An Orvik folder from
  // earlier leads to the popover without the preference. The last two rows show no window although
  // the person is signed in and set up.
  const Case cases[] = {
      {"signed out", false, nullptr, false, {}, "window setup.html"},
      {"signed out, set-up done", false, "1", false, {}, "window setup.html"},
      {"signed in, set-up done", true, "1", false, {}, "window popover.html"},
      {"signed in, not done", true, nullptr, false, {}, "window setup.html#2"},
      {"a stored true is not done", true, "true", false, {}, "window setup.html#2"},
      {"signed in with Orvik Folders", true, nullptr, true, {}, "window popover.html"},
      {"background", true, "1", false, {"--background"}, nullptr},
      {"a verb was carried out", true, "1", false, {"--view", "settings"}, nullptr},
  };
  for (const auto& c : cases) {
    // Otherwise the preference and the folder of the previous row would decide this one: the row
    // without setup_done would find the "1" stored before it.
    std::filesystem::remove_all(temp / "data");
    {
      auto db = earlier_index();
      if (c.setup_done) {
        ASSERT_TRUE(index::pref_set(db, "setup_done", c.setup_done));
      }
      if (c.orvik_folder) {
        ASSERT_TRUE(index::add_orvik_folder(db, temp / "old"));
      }
    }
    credential = c.signed_in ? std::optional<std::string>("cred") : std::nullopt;
    calls.clear();
    // Keeps the program path and drops the switches of the previous row.
    inputs.args.resize(1);
    inputs.args.insert(inputs.args.end(), c.extra_args.begin(), c.extra_args.end());
    // The row with "--view" has a page opened; /bin/true succeeds and shows nothing.
    ScopedEnv opener("TAVLIN_OPENER", "/bin/true");
    ASSERT_TRUE(start()) << c.label;
    // Other seams record calls too, so the window is searched for by its prefix and not expected
    // at a fixed position.
    const auto window = std::find_if(calls.begin(), calls.end(), [](auto& s) { return s.starts_with("window"); });
    if (c.window) {
      ASSERT_NE(window, calls.end()) << c.label;
      EXPECT_EQ(*window, c.window) << c.label;
    } else {
      EXPECT_EQ(window, calls.end()) << c.label;
    }
    // The loop has to run in the rows without a window as well, since the program keeps working in
    // the background.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "watch loop"), calls.end()) << c.label;
  }
}

TEST_F(StartUpTest, PublishesTheThreeValuesAndSharesTheState) {
  ASSERT_TRUE(start());
  EXPECT_EQ(published("IndexPath"), (data_folder() / "local-index.sqlite3").string());
  EXPECT_EQ(published("WebBaseUrl"), "https://tavlin.example");
  EXPECT_EQ(published("ExePath"), "/opt/tavlin/orvik_files_garrowick");
  ASSERT_NE(app->try_get<AppState>(), nullptr);
  EXPECT_EQ(app->try_get<AppState>()->data_folder, data_folder());
  // Many seams are empty here, which shows that skipping them writes no line.
  EXPECT_TRUE(lines.empty());
}

TEST_F(StartUpTest, TheProgramsFolderRequestStepTakesRequestsInAndPublishesTheSnapshot) {
  std::filesystem::create_directories(temp / "asked");
  // Called for its side effect: it creates the data folder that the request file is written into.
  earlier_index();
  testing::write_file(data_folder() / std::string(index::kFolderListName), (temp / "asked").string() + "\n");
  // The one seam taken from the program itself; the tray, the windows and the loop stay recorders.
  seams.apply_folder_requests_and_publish = start_up_seams().apply_folder_requests_and_publish;
  ASSERT_TRUE(start());
  // The request list is gone once its folders have been taken in.
  EXPECT_FALSE(std::filesystem::exists(data_folder() / std::string(index::kFolderListName)));
  // The lock guard is a temporary that lives to the end of this statement, so the index stays
  // locked during the listing and is free again afterwards.
  auto orvik = index::list_orvik_folders(*app->try_get<AppState>()->index.lock());
  ASSERT_TRUE(orvik);
  EXPECT_EQ(orvik->size(), 1u);
  bool published = false;
  for (const auto& entry : std::filesystem::directory_iterator(data_folder()))
    published |= entry.path().filename().string().starts_with("explorer-snap-") && entry.path().extension() == ".bin";
  EXPECT_TRUE(published) << "the start publishes the Explorer snapshot before the tray and the loops";
}

TEST_F(StartUpTest, TheStartWithWindowsStepRunsWithoutTheIndexLock) {
  // Sends the autostart entry checked below into the temporary folder and not into the
  // configuration of the person running the tests.
  ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").string());
  // The real step takes the index lock itself, so a call under the lock would never return.
  seams.sync_autostart_entry = [this](AppState& state, const std::filesystem::path& program) {
    calls.push_back("autostart " + program.string());
    sync_run_entry(state, program);
  };
  ASSERT_TRUE(start());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "autostart /opt/tavlin/orvik_files_garrowick"), calls.end());
  // The path is quoted, and the switch makes a start at login one that shows no window, as in the
  // "background" row above.
  EXPECT_EQ(platform::registry().get_text(platform::Hive::CurrentUser, kRunKey, "Tavlin").value_or(""),
            "\"/opt/tavlin/orvik_files_garrowick\" --background");
  EXPECT_TRUE(std::filesystem::exists(temp / "config" / "autostart" / (std::string(kAppIdentifier) + ".desktop")));
}

TEST_F(StartUpTest, RegistryFailuresAreLinesAndStartUpGoesOn) {
  auto& registry = platform::registry();
  const auto key = process_identity().registry_key;
  ASSERT_TRUE(registry.create_key(platform::Hive::CurrentUser, key));
  // Only this one value refuses writes, so the other two must still arrive and exactly one line is
  // expected.
  ASSERT_TRUE(registry.fail_writes(platform::Hive::CurrentUser, key, "IndexPath"));
  ASSERT_TRUE(start());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("err: state: could not publish the index path to the registry: ")) << lines[0];
  EXPECT_FALSE(published("IndexPath"));
  EXPECT_TRUE(published("WebBaseUrl"));
  EXPECT_TRUE(published("ExePath"));

  ASSERT_TRUE(registry.clear_test_hooks());
  // Removes what the first start published, so that the last check of this test cannot find an old
  // value.
  ASSERT_TRUE(registry.delete_tree(platform::Hive::CurrentUser, key));
  ASSERT_TRUE(registry.deny_key(platform::Hive::CurrentUser, "Software", platform::Access::All));
  lines.clear();
  ASSERT_TRUE(start());
  // With the key itself out of reach there is one line for the whole step, not one for each of the
  // three values.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("err: state: could not open/create the registry key: ")) << lines[0];
  // The denial must be lifted before reading, because a refused read would look just like a value
  // that was not published.
  ASSERT_TRUE(registry.clear_test_hooks());
  EXPECT_FALSE(published("WebBaseUrl"));
}

TEST_F(StartUpTest, KeyOfAnotherHostIsNotUsed) {
  credential = "cred";
  // A credential is stored, but the start must act as if there were none: the state is not signed
  // in and the page is the plain set-up page, not its step 2.
  inputs.use_stored_key = false;
  inputs.web_base_url = "http://127.0.0.1:9";
  ASSERT_TRUE(start());
  EXPECT_EQ(lines, (std::vector<std::string>{"err: state: not using this computer's Tavlin key for http://127.0.0.1:9"}));
  EXPECT_FALSE(app->try_get<AppState>()->signed_in());
  EXPECT_EQ(calls.back(), "window setup.html");
}

TEST_F(StartUpTest, UpgradeOfAnEarlierInstall) {
  {
    auto db = earlier_index();
    ASSERT_TRUE(index::add_orvik_folder(db, temp / "old"));
  }
  credential = "cred";
  seams.sync_folder_path = [this](const Connection&) { return temp / "home" / "Tavlin"; };
  // The failing pass has to come first. It leaves setup_done unset, so the second start on the
  // same index tries the adoption again; in the other order the stored preference would still be
  // there when the failing pass checks that it is absent.
  for (const bool adopted : {false, true}) {
    lines.clear();
    calls.clear();
    seams.adopt_sync_folder = [=](const AppPtr&, const std::filesystem::path&) -> std::expected<std::size_t, std::string> {
      if (!adopted) return std::unexpected(std::string("the folder is busy"));
      return 3;
    };
    ASSERT_TRUE(start());
    const auto folder = (temp / "home" / "Tavlin").string();
    EXPECT_EQ(lines, (std::vector<std::string>{adopted ? "out: upgrade: moved 3 stamped file(s) into " + folder
                                                       : "err: upgrade: could not set up the Tavlin folder: the folder is busy"}));
    auto state = app->try_get<AppState>();
    const auto done = index::pref_get(*state->index.lock(), "setup_done").value();
    EXPECT_EQ(done.has_value(), adopted);
    // The popover comes in both passes, because the earlier Orvik folder is enough for it even
    // while setup_done is unset.
    EXPECT_EQ(calls.back(), "window popover.html");
  }
}

TEST_F(StartUpTest, FolderRenameOutcomes) {
  int moves = 0;
  seams.move_sync_folder = [&](const std::filesystem::path&, const std::filesystem::path& home, const Connection& db) {
    ++moves;
    EXPECT_EQ(home, temp / "home");
    // Written to the index during the move. The state lists this folder after the start, which
    // shows that its list is read after the move and not before.
    EXPECT_TRUE(index::add_orvik_folder(db, temp / "home" / "Tavlin" / "Photos"));
    return FolderRename{FolderRenameOutcome::Renamed, {}};
  };
  ASSERT_TRUE(start());
  EXPECT_EQ(lines, (std::vector<std::string>{"out: folder rename: Orvik Files is now Tavlin"}));
  EXPECT_EQ(app->try_get<AppState>()->orvik_folders.lock()->size(), 1u);

  // A failed move is only reported: the start still succeeds.
  seams.move_sync_folder = [&](auto&&...) { return FolderRename{FolderRenameOutcome::Failed, "it is in use"}; };
  lines.clear();
  ASSERT_TRUE(start());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "err: folder rename: kept the old name, will try again at the next start: it is in use"}));

  // With no home there is nothing to move within, so the seam must not be called. The count stays
  // at 1 from the first start, as the failing seam above does not count. The data folder still
  // resolves through XDG_DATA_HOME.
  ScopedEnv no_home("HOME", std::nullopt);
  seams.move_sync_folder = [&](auto&&...) {
    ++moves;
    return FolderRename{};
  };
  ASSERT_TRUE(start());
  EXPECT_EQ(moves, 1);
}

TEST_F(StartUpTest, TrayFailureEndsStartUpBeforeTheLoops) {
  seams.build_tray_icon = [](const platform::AppHandle&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no tray"));
  };
  const auto started = start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "no tray");
  // The theme watcher, the watch loop and the window all come after the tray, so none of them has
  // been recorded.
  EXPECT_TRUE(calls.empty());
}

TEST_F(StartUpTest, AWatchLoopThatCannotStartEndsStartUpBeforeTheWindow) {
  seams.start_watch_loop = [](const platform::AppHandle&, const AppPtr&,
                              const EnginePtr&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("start-up: 1 seam(s) are not connected"));
  };
  const auto started = start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "start-up: 1 seam(s) are not connected");
  // Fixes the order of the start: tray, theme watcher, watch loop, then the window, which is not
  // reached here.
  EXPECT_EQ(calls, (std::vector<std::string>{"tray", "theme watcher"}));
}

TEST_F(StartUpTest, ExplorerSwitchesAreOnUnlessZero) {
  // Only "0" switches the shell integration off; words such as "false" and "off" leave it on.
  for (const char* stored : {"false", "no", "off", "0"}) {
    std::filesystem::remove_all(temp / "data");
    {
      auto db = earlier_index();
      ASSERT_TRUE(index::pref_set(db, "explorer_shell", stored));
      ASSERT_TRUE(index::pref_set(db, "explorer_menu", "0"));
    }
    // Stays empty when the seam is not called, which tells "not asked" apart from "asked with both
    // off".
    std::optional<std::pair<bool, bool>> asked;
    seams.register_shell_handlers = [&](bool shell, bool menu, const std::filesystem::path& folder) {
      asked = {shell, menu};
      // The handlers get the folder of the program, not the path of the program itself.
      EXPECT_EQ(folder, "/opt/tavlin");
    };
    ASSERT_TRUE(start());
    ASSERT_TRUE(asked) << stored;
    EXPECT_EQ(asked->first, std::string(stored) != "0") << stored;
    EXPECT_FALSE(asked->second) << stored;
  }
}

TEST_F(StartUpTest, FatalWhenTheDataFolderOrTheIndexCannotBeHad) {
  {
    // Without either variable there is no place to derive the data folder from. Both come back at
    // the end of the block, so the second half fails for its own reason.
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    const auto started = start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("app data dir must resolve: ")) << started.error();
  }
  // A folder that bears the name of the index file cannot be opened as a database.
  std::filesystem::create_directories(data_folder() / "local-index.sqlite3");
  const auto started = start();
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("local index must open: ")) << started.error();
}

TEST_F(StartUpTest, HomeWithoutDataHomeStillResolves) {
  ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
  ASSERT_TRUE(start());
  // The fallback is the usual .local/share below the home.
  EXPECT_EQ(app->try_get<AppState>()->data_folder, temp / "home" / ".local" / "share" / std::string(kAppIdentifier));
}

}  // namespace
}  // namespace tavlin::app
