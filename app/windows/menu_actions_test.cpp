#include "app/windows/menu_actions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/account/key_store.h"
#include "app/testing/command_harness_test.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "platform/desktop/desktop_notices.h"
#include "testing/fake_service/fake_service.h"
#include "testing/recording_script.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using platform::WindowRequest;
using test::CommandHarness;
using testing::RecordingScript;
using testing::ScriptOptions;

// A harness whose state has a real index and a web base address ending in "//".
struct ActionHarness : CommandHarness {
  explicit ActionHarness(std::string base = "https://web.example//") {
    auto index = index::open_index(dir / "local-index.sqlite3");
    EXPECT_TRUE(index);
    state = std::make_shared<AppState>(AppStateInit{std::move(base), dir / "data", {}, std::move(*index), {}, {}});
    app->manage<AppState>(state);
    register_engine();
  }
  std::expected<void, std::string> run(std::string_view id) { return run_action(UiContext{app, state, engine}, id); }
  void set_setup_done(bool done) { ASSERT_TRUE(index::pref_set(*state->index.lock(), "setup_done", done ? "1" : "0")); }
  void open_popover() {
    for (const auto& label : host->open_labels()) ASSERT_TRUE(host->close(label));
    ASSERT_TRUE(host->create({"popover", "popover.html", "Tavlin", {360, 420}, std::nullopt, {}}));
  }
  std::vector<platform::RecordedNotice> notices() { return platform::read_recorded_notices().value_or(std::vector<platform::RecordedNotice>{}); }

  std::shared_ptr<AppState> state;
};

TEST(RunAction, EveryIdByTheTable) {
  ActionHarness h;
  RecordingScript browser(h.dir.path(), "browser");
  test::ScopedEnv opener("TAVLIN_OPENER", browser.program().string());
  struct Case {
    std::string id;
    EngineStatus status = status::UpToDate{1};
    bool setup_done = true;
    std::optional<std::string> error;
    std::vector<std::string> engine;  // calls after "status", which sync-now reads
    std::string window;               // label|page opened after the popover closed
    std::string address;
    std::string notice;
  };
  const std::string paused = "Syncing is paused. Choose Resume syncing first.";
  const std::string out = "You're signed out. Sign in, then sync.";
  const std::string not_set_up = "Tavlin isn't set up yet. Open Tavlin and finish setting up first.";
  const std::vector<Case> cases = {
      {"help", {}, true, {}, {}, "", "https://web.example/files/", ""},
      {"open-web", {}, true, {}, {}, "", "https://web.example/files/", ""},
      {"your-thread", {}, true, {}, {}, "", "https://web.example/files/?place=thread", ""},
      {"pause", {}, true, {}, {"pause"}, "", "", ""},
      {"resume", {}, true, {}, {"resume"}, "", "", ""},
      {"mass-delete-trash", {}, true, {}, {"resolve_mass_delete:false"}, "", "", ""},
      {"mass-delete-restore", {}, true, {}, {"resolve_mass_delete:true"}, "", "", ""},
      {"show-both", {}, true, {}, {"open_folder_in_explorer"}, "", "", ""},
      {"open-folder", {}, true, {}, {"open_folder_in_explorer"}, "", "", ""},
      {"sign-in", {}, true, {}, {}, "setup|setup.html", "", ""},
      {"see-status", {}, true, {}, {}, "status|status.html", "", ""},
      {"preferences", {}, true, {}, {}, "prefs|prefs.html", "", ""},
      {"finish-setup", {}, true, {}, {}, "setup|setup.html#2", "", ""},
      {"sync-now", status::Paused{}, true, paused, {"status"}, "", "", paused},
      {"sync-now", status::SignedOut{}, true, out, {"status"}, "", "", out},
      {"sync-now", status::Offline{2}, true, {}, {"status", "sync_now"}, "", "", ""},
      {"sync-now", status::SignedOut{}, false, not_set_up, {"status"}, "", "", not_set_up},
      {"sync-now", status::Paused{}, false, {}, {"status"}, "setup|setup.html#2", "", ""},
      {"Sync-Now", {}, true, "unknown action: Sync-Now", {}, "", "", ""},
      {"see status", {}, true, "unknown action: see status", {}, "", "", ""},
      {"", {}, true, "unknown action: ", {}, "", "", ""},
  };
  std::size_t opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + std::to_string(c.status.index()) + " " + std::to_string(c.setup_done));
    h.open_popover();
    h.set_setup_done(c.setup_done);
    h.engine->set({c.status, {}, {}, {}, 0});
    const auto before_calls = h.engine->calls().size();
    const auto before_requests = h.host->requests().size();
    const auto before_notices = h.notices().size();

    const auto done = h.run(c.id);
    EXPECT_EQ(done ? std::nullopt : std::optional(done.error()), c.error);
    const auto calls = h.engine->calls();
    EXPECT_EQ(std::vector(calls.begin() + static_cast<std::ptrdiff_t>(before_calls), calls.end()), c.engine);
    const auto requests = h.host->requests();
    const std::vector<WindowRequest> made(requests.begin() + static_cast<std::ptrdiff_t>(before_requests), requests.end());
    if (c.window.empty()) {
      EXPECT_TRUE(made.empty());
    } else {
      ASSERT_GE(made.size(), 2u);
      EXPECT_EQ(made[0], (WindowRequest{"close", "popover", ""}));
      const auto bar = c.window.find('|');
      EXPECT_EQ(made[1].op, "create");
      EXPECT_EQ(made[1].label, c.window.substr(0, bar));
      EXPECT_TRUE(made[1].detail.starts_with(c.window.substr(bar + 1) + "|")) << made[1].detail;
    }
    if (!c.address.empty()) {
      ASSERT_TRUE(browser.wait_for_runs(++opened));
      EXPECT_EQ(browser.runs().back().args, std::vector<std::string>{c.address});
    }
    const auto notices = h.notices();
    if (c.notice.empty()) {
      EXPECT_EQ(notices.size(), before_notices);
    } else {
      ASSERT_EQ(notices.size(), before_notices + 1);
      EXPECT_EQ(notices.back(), (platform::RecordedNotice{"Sync didn't start", c.notice}));
    }
  }
  h.engine->set({status::UpToDate{0}, {}, {}, "the folder is gone", 0});
  EXPECT_EQ(h.run("open-folder").error(), "the folder is gone");
  ASSERT_TRUE(h.host->close("popover"));
  h.host->fail_next("no windows here");
  EXPECT_EQ(h.run("see-status").error(), "no windows here");
}

TEST(RunAction, DismissRecordsConflictsNotSyncedAndOldFoldersButNotMassDeletes) {
  ActionHarness h;
  h.engine->set({status::Attention{{note::MassDelete{30, {"a"}}}}, {}, {}, {}, 0});
  ASSERT_TRUE(h.run("dismiss"));
  EXPECT_TRUE(h.state->notices.dismissed_keys.copy().empty());
  EXPECT_FALSE(index::pref_get(*h.state->index.lock(), "old_folders_note").value());

  h.engine->set({status::Attention{{note::Conflict{"a.txt", "a (web).txt"}, note::WebTrash{2, {"c", "d"}},
                                    note::NotSynced{"b.txt", "Too big."}, note::OldFolders{}}},
                 {}, {}, {}, 0});
  ASSERT_TRUE(h.run("dismiss"));
  EXPECT_EQ(h.state->notices.dismissed_keys.copy(),
            (std::set<std::string>{"conflict:a.txt:a (web).txt", "not-synced:b.txt:Too big."}));
  EXPECT_EQ(index::pref_get(*h.state->index.lock(), "old_folders_note").value(), "dismissed");

  h.engine->set({status::Paused{}, {}, {}, {}, 0});
  ASSERT_TRUE(h.run("dismiss"));
  EXPECT_EQ(h.state->notices.dismissed_keys.copy().size(), 2u);
}

TEST(RunAction, SyncNowDismissesNothing) {
  ActionHarness h;
  h.set_setup_done(true);
  h.engine->set({status::Attention{{note::Conflict{"a", "b"}, note::WebTrash{2, {"c"}}}}, {}, {}, {}, 0});
  ASSERT_TRUE(h.run("sync-now"));
  EXPECT_TRUE(h.state->notices.dismissed_keys.copy().empty());
  EXPECT_EQ(h.engine->calls().back(), "sync_now");
}

TEST(RunAction, AddToTavlinCopiesEachPickedFile) {
  ActionHarness h;
  h.set_setup_done(true);
  const auto tavlin = h.dir / "Tavlin";
  ASSERT_TRUE(index::pref_set(*h.state->index.lock(), "sync_folder", tavlin.string()));
  const auto picked = h.dir / "picked";
  std::filesystem::create_directories(picked / "folder");
  const auto a = picked / "a.pdf";
  const auto b = picked / "b c.txt";
  for (const auto& file : {a, b}) std::ofstream(file) << "x";
  struct Case {
    std::string label;
    ScriptOptions picker;
    std::size_t added;  // notices "Added to Tavlin" after the case
  };
  const std::vector<Case> cases = {
      {"two files", ScriptOptions::printing(a.string() + "\n" + b.string() + "\n"), 2},
      {"a folder and a relative line", ScriptOptions::printing((picked / "folder").string() + "\nb c.txt\n"), 2},
      {"a missing file", ScriptOptions::printing((picked / "gone.txt").string()), 2},
      {"cancel", ScriptOptions::exiting(1), 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    h.open_popover();
    RecordingScript picker(h.dir.path(), "picker" + std::to_string(n++), c.picker);
    test::ScopedEnv picks("TAVLIN_FILE_PICKER", picker.program().string());
    ASSERT_TRUE(h.run("add-to-tavlin"));
    EXPECT_TRUE(h.host->open_labels().empty()) << "the popover closes before the picker opens";
    ASSERT_EQ(picker.runs().size(), 1u);
    // The recorder keeps one line per argument, so the separator's line end cuts the record short.
    const auto args = picker.runs()[0].args;
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(std::vector(args.begin(), args.begin() + 3),
              (std::vector<std::string>{"--file-selection", "--multiple", "--separator="}));
    const auto added = [&] {
      std::size_t count = 0;
      for (const auto& notice : h.notices()) count += notice.title == "Added to Tavlin" ? 1 : 0;
      return count;
    };
    for (int i = 0; i < 500 && added() < c.added; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(added(), c.added);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(tavlin / "a.pdf"));
  EXPECT_TRUE(std::filesystem::is_regular_file(tavlin / "b c.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tavlin), std::filesystem::directory_iterator()), 2);
}

TEST(RunAction, SwitchAccountSignsOutHereAndOpensTheSetUpWindow) {
  const std::string path = "/api/orvik-files/garrowick/sign-out";
  auto store = key_store();
  for (const int status : {204, 500}) {
    SCOPED_TRACE(status);
    testing::FakeService fake;
    ActionHarness h(fake.base_url());
    fake.script("POST", path, status == 204 ? testing::FakeReply::empty(204) : testing::FakeReply::text(500, "down"));
    store->remove_pending_key();
    ASSERT_TRUE(store->save_key("key-" + std::to_string(status)));
    *h.state->install_credential.lock() = "key-" + std::to_string(status);
    h.open_popover();

    ASSERT_TRUE(h.run("switch-account"));
    EXPECT_FALSE(h.state->signed_in());
    EXPECT_FALSE(store->load_key());
    EXPECT_EQ(store->load_pending_key().has_value(), status == 500);
    const auto sent = fake.requests_to("POST", path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer key-" + std::to_string(status));
    EXPECT_EQ(h.events->events().back().event, "signed-out");
    EXPECT_EQ(h.host->open_labels(), std::vector<std::string>{"setup"});
    EXPECT_EQ(h.host->find("setup")->page, "setup.html");
  }
  store->remove_pending_key();
}

TEST(CommandsMenu, FixedActionsReachTheEngineAndRedrawThePages) {
  CommandHarness h;
  h.register_state();
  h.register_engine();
  struct Case {
    const char* id;
    const char* engine_call;
  };
  const Case cases[] = {
      {"pause", "pause"},
      {"resume", "resume"},
      {"mass-delete-restore", "resolve_mass_delete:true"},
      {"mass-delete-trash", "resolve_mass_delete:false"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.call("popover_action", {{"id", c.id}}).value, nullptr) << c.id;
    EXPECT_EQ(h.engine->calls().back(), c.engine_call);
  }
  const test::Outcome refused = h.call("popover_action", {{"id", "Pause"}});
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.value, "unknown action: Pause");
  const auto events = h.events->events();
  ASSERT_EQ(events.size(), 5u);
  for (const auto& e : events) {
    EXPECT_EQ(e.event, "sync-status");
    EXPECT_EQ(e.payload, nullptr);
  }
}

TEST(CommandsMenu, ChooseFolderGivesThePickedPathOrNull) {
  CommandHarness h;
  struct Case {
    const char* picker_output;
    json want;
  };
  const Case cases[] = {{"/home/me/Tavlin", "/home/me/Tavlin"}, {"", nullptr}, {"relative/place", nullptr}};
  for (const Case& c : cases) {
    testing::RecordingScript picker(h.dir.path(), "picker", testing::ScriptOptions::printing(c.picker_output));
    test::ScopedEnv picks("TAVLIN_FOLDER_PICKER", picker.program().string());
    EXPECT_EQ(h.call("choose_folder").value, c.want) << c.picker_output;
  }
}

}  // namespace
}  // namespace tavlin::app
