/*
 * Drives the command table through a harness that sends calls by name and logs the answers.
 * Doubles stand in for the neighbouring subsystems and note each call, so a test can compare what
 * the page was told with what really ran. The tests go from name matching and argument reading to
 * readiness, empty bodies and thrown errors. The last one races retries against a second thread
 * that empties the retry file.
 */
#include "app/commands/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/commands/command_names.h"
#include "app/state/retry_list.h"
#include "app/testing/command_harness_test.h"
#include "testing/recording_script.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using test::CommandHarness;

// Lets a double answer with plain json where its body must return a Reply; without an argument the
// answer is null.
Reply ok(json value = nullptr) { return value; }

// Every seam body filled with a double that notes its call and answers.
struct SeamDoubles {
  // Shared, so the copies captured by the bodies write to the same list as seen() reads, and
  // guarded, because bodies run on the delivering thread, in tasks and on the pool.
  std::shared_ptr<Guarded<std::vector<std::string>>> calls =
      std::make_shared<Guarded<std::vector<std::string>>>("seam calls");

  void fill(CommandSeams& s) {
    // The list is captured by pointer and each body below copies note, so no body refers back to
    // this struct.
    auto note = [calls = calls](std::string what) { calls->lock()->push_back(std::move(what)); };
    s.sync_loop.list_sync_failures = [=](AppState&) { note("list_sync_failures"); return json::array(); };
    s.account.start_sign_in_threads = [=](SignInHandOver) { note("sign_in_threads"); };
    s.account.account_info = [=](AppState&) {
      note("account_info");
      return json{{"signedIn", false}, {"displayName", nullptr}};
    };
    s.account.credits_view = [=](AppState&) { note("credits_view"); return ok(); };
    s.account.own_key_setup = [=](AppState&) { note("own_key_setup"); return ok(); };
    s.account.own_key_view = [=](AppState&) { note("own_key_view"); return ok(json::object()); };
    s.account.sign_out = [=](const platform::AppHandle&, AppState&) { note("sign_out"); return ok("Signed out."); };
    s.folders.choose_watch_folder = [=](const platform::AppHandle&) { note("choose_watch_folder"); return ok(); };
    s.folders.watched_folders_list = [=](AppState&) { note("watched_folders_list"); return ok(json::array()); };
    s.folders.watched_folder_add = [=](AppState&, const std::string& f) { note("add:" + f); return ok(json::array()); };
    s.folders.watched_folder_rename = [=](AppState&, const std::string& k, const std::string& l) {
      note("rename:" + k + ":" + l);
      return ok(json::array());
    };
    s.folders.watched_folder_remove = [=](AppState&, const std::string& k) { note("remove:" + k); return ok(json::array()); };
    s.ui.popover_view = [=](AppState&, Engine&) { note("popover_view"); return ok(json::object()); };
    s.ui.gear_menu = [=](AppState&, Engine&) { note("gear_menu"); return ok(json::array()); };
    s.ui.status_view = [=](AppState&, Engine&) { note("status_view"); return ok(json::object()); };
    s.ui.setup_state = [=](AppState&) { note("setup_state"); return ok(json::object()); };
    s.ui.setup_finish = [=](const platform::AppHandle&, AppState&, const std::string& f, bool w, bool m) {
      // The two flags print as digits in argument order: startWithWindows true and explorerMarks
      // false are noted as "setup_finish:/tmp/t:10", so swapped flags would show up as "01".
      note("setup_finish:" + f + ":" + std::to_string(w) + std::to_string(m));
      return ok();
    };
    s.ui.prefs_get = [=](AppState&) { note("prefs_get"); return ok(json::object()); };
    s.ui.prefs_set = [=](const platform::AppHandle&, AppState&, const std::string& k, const std::string& v) {
      note("prefs_set:" + k + "=" + v);
      return ok();
    };
    s.ui.prefs_change_folder = [=](AppState&, const std::string& f) { note("change_folder:" + f); return ok(f); };
    s.ui.account_sign_out = [=](const platform::AppHandle&, AppState&) { note("account_sign_out"); return ok("bye"); };
  }
  std::vector<std::string> seen() { return calls->copy(); }
};

// Arguments that every command accepts.
json good_args(std::string_view name) {
  // Keys and value types must match what the command reads, or the call is rejected before its
  // body runs. A new command that needs arguments needs a row here, or the test that walks the
  // whole table sends it an empty object.
  static const std::map<std::string_view, json> args{
      {"cancel_transfer", {{"path", "a.txt"}}},
      {"popover_resize", {{"height", 300}}},
      {"retry_sync", {{"path", "a.txt"}}},
      {"start_sign_in", {{"connectBaseUrl", std::string(test::kWebBase) + "/app/garrowick/connect"}}},
      {"open_proof", {{"recordId", "AbC-123"}}},
      {"open_web_place", {{"place", "files"}}},
      {"popover_action", {{"id", "see-status"}}},
      {"prefs_change_folder", {{"folder", "/tmp/t"}}},
      {"prefs_set", {{"key", "notify"}, {"value", "1"}}},
      {"setup_finish", {{"folder", "/tmp/t"}, {"startWithWindows", true}, {"explorerMarks", false}}},
      {"watched_folder_add", {{"folder", "/tmp/w"}}},
      {"watched_folder_remove", {{"folderKey", "k1"}}},
      {"watched_folder_rename", {{"folderKey", "k1"}, {"label", "L"}}},
  };
  auto found = args.find(name);
  return found == args.end() ? json::object() : found->second;
}

TEST(CommandsDispatch, OnlyExactNamesAreHandled) {
  CommandHarness h;
  struct Case {
    std::string name;
    bool handled;
  };
  // The accepted names sit on the length limits, sign_out with 8 bytes and watched_folder_rename
  // with 21, and two refused ones lie just outside at 7 and 22. "Sign_out" and "sign_out " are
  // within the limits, so only the byte comparison can refuse them.
  const Case cases[] = {
      {"sign_out", true},
      {"watched_folder_rename", true},
      {"Sign_out", false},
      {"SIGN_OUT", false},
      {"sign_out ", false},
      {" sign_out", false},
      {"sign_ou", false},                  // 7 bytes
      {"watched_folder_renames", false},   // 22 bytes
      {"prefs", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The answer is thrown away because only the return value counts here; a handled call may well
    // be rejected later for want of state or arguments.
    platform::IpcCall call{c.name, json::object(), "popover", "popover.html", platform::CallAnswer(c.name, [](bool, const json&) {})};
    EXPECT_EQ(h.table().invoke_handler(call), c.handled) << '"' << c.name << '"';
    if (!c.handled) {
      // Checked for unhandled calls only, because a handled one has been moved from.
      EXPECT_FALSE(call.answer.answered()) << "an unhandled call stays with the framework: " << c.name;
    }
  }
  // Through the host's entry the framework answers an unknown name with its own error.
  auto log = std::make_shared<test::AnswerLog>();
  // The capital letter keeps the name out of the table, so the rejection comes from dispatch_call
  // itself and is in the log when it returns.
  dispatch_call(h.table(), platform::IpcCall{"Sign_out", json::object(), "popover", "popover.html",
                                             platform::CallAnswer("Sign_out", [log](bool r, const json& v) {
                                               log->add(r, v);
                                             })});
  EXPECT_EQ(log->first().value, platform::command_not_found_text("Sign_out"));
}

TEST(CommandsDispatch, EachNameIsAnsweredExactlyOnceThroughTheSeams) {
  CommandHarness h;
  SeamDoubles doubles;
  doubles.fill(h.seams);
  h.register_state();
  h.register_engine();
  h.register_placement();
  // The opener and the folder picker are replaced through the environment by scripts, so walking
  // every command starts no browser and shows no dialog. The picker prints a path, which stands
  // for a user's choice.
  testing::RecordingScript browser(h.dir.path(), "opener");
  test::ScopedEnv opener("TAVLIN_OPENER", browser.program().string());
  testing::RecordingScript picker(h.dir.path(), "picker", testing::ScriptOptions::printing("/tmp/chosen"));
  test::ScopedEnv picks("TAVLIN_FOLDER_PICKER", picker.program().string());
  ASSERT_TRUE(h.host->create({"popover", "popover.html", "Tavlin", {360, 420}, std::nullopt, {}}));

  std::set<std::string_view> names;
  for (const CommandEntry& entry : command_entries()) {
    names.insert(entry.name);
    auto log = h.send(std::string(entry.name), good_args(entry.name));
    const test::Outcome got = log->first();
    EXPECT_TRUE(got.resolved) << entry.name << ": " << got.value;
    if (entry.name == "close_this_window") {
      // The command has just closed the popover, so it is made again for the entries that follow.
      ASSERT_TRUE(h.host->create({"popover", "p", "T", {360, 420}, {}, {}}));
    }
    // The first answer alone would not show a second one, so the count is checked as well.
    EXPECT_EQ(log->count(), 1u) << entry.name;
  }
  // A set drops repeats, so a name listed twice would leave fewer than 36.
  EXPECT_EQ(names.size(), kCommandCount);
  const auto seen = doubles.seen();
  // These are the 21 bodies that fill() sets; the other commands do their work without a seam.
  // Whole strings are compared, so "sign_out" does not count "account_sign_out", and the ones with
  // arguments also show that each value reached its own parameter.
  for (const char* body : {"list_sync_failures", "sign_in_threads", "account_info", "credits_view",
                           "own_key_setup", "own_key_view", "sign_out", "choose_watch_folder", "watched_folders_list",
                           "add:/tmp/w", "rename:k1:L", "remove:k1", "popover_view", "gear_menu", "status_view",
                           "setup_state", "setup_finish:/tmp/t:10", "prefs_get", "prefs_set:notify=1",
                           "change_folder:/tmp/t", "account_sign_out"}) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), body), 1) << body;
  }
}

TEST(CommandsDispatch, AnArgumentThatCannotBeReadStopsTheCall) {
  CommandHarness h;
  SeamDoubles doubles;
  doubles.fill(h.seams);
  h.register_state();
  h.register_engine();
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // Each row breaks one argument. Text is not converted, so "300" is no number and "true" no
  // boolean. Null and absent differ too: open_web_place would take null for place, while
  // open_proof refuses a null recordId and words an absent one differently.
  const Case cases[] = {
      {"popover_resize", {{"height", "300"}}, "popover_resize: argument height must be a number, not string"},
      {"setup_finish",
       {{"folder", "/f"}, {"startWithWindows", "true"}, {"explorerMarks", true}},
       "setup_finish: argument startWithWindows must be a boolean, not string"},
      {"open_web_place", {{"place", 5}}, "open_web_place: argument place must be text or null, not number"},
      {"open_proof", {{"recordId", nullptr}}, "open_proof: argument recordId must be text, not null"},
      {"open_proof", json::object(), "open_proof: missing argument recordId"},
      {"retry_sync", json::object(), "retry_sync: missing argument path"},
      {"prefs_set", {{"key", "notify"}}, "prefs_set: missing argument value"},
      {"watched_folder_rename", {{"folderKey", "k"}, {"label", false}},
       "watched_folder_rename: argument label must be text, not boolean"},
  };
  for (const Case& c : cases) {
    const test::Outcome got = h.call(c.command, c.args);
    EXPECT_FALSE(got.resolved) << c.command;
    EXPECT_EQ(got.value, c.error);
  }
  // A rejected call must leave no trace: no body ran, the window host was asked for nothing, and
  // retry_sync wrote no file.
  EXPECT_TRUE(doubles.seen().empty());
  EXPECT_TRUE(h.host->requests().empty());
  EXPECT_FALSE(std::filesystem::exists(h.dir / "data" / "sync-retry.json"));
}

// Readiness is checked per command, state before engine. Before anything is registered prefs_get
// names the state; once the state is there, open_sync_folder gets past that and names the engine.
TEST(CommandsDispatch, StateAndEngineBeforeRegistration) {
  CommandHarness h;
  SeamDoubles doubles;
  doubles.fill(h.seams);
  EXPECT_EQ(h.call("retry_sync", {{"path", "a"}}).value, "retry_sync: state is not ready yet");
  EXPECT_EQ(h.call("prefs_get").value, "prefs_get: state is not ready yet");
  EXPECT_EQ(h.call("is_signed_in").value, "is_signed_in: state is not ready yet");
  h.register_state();
  EXPECT_EQ(h.call("open_sync_folder").value, "open_sync_folder: engine is not ready yet");
  EXPECT_EQ(h.call("popover_view_cmd").value, "popover_view_cmd: engine is not ready yet");
  EXPECT_TRUE(doubles.seen().empty());
}

// The seams are left unfilled on purpose. State, engine and good arguments are all supplied, so
// the empty body is the only thing left to refuse the call.
TEST(CommandsDispatch, EmptyBodiesAnswerNotAvailableInThisVersion) {
  CommandHarness h;
  h.register_state();
  h.register_engine();
  for (const char* name : {"prefs_get", "watched_folder_add", "sign_out", "sync_failures",
                           "account_label", "choose_watch_folder", "setup_finish"}) {
    const test::Outcome got = h.call(name, good_args(name));
    EXPECT_FALSE(got.resolved);
    EXPECT_EQ(got.value, std::string(name) + " is not available in this version");
  }
}

// One command for each way of running a handler, because the exception is caught in a different
// place each time: in run_task on the delivering thread, in a spawned task, or on the blocking
// pool. The page gets the same wording from all three, the command's name first and the
// exception's text last.
TEST(CommandsDispatch, WorkThatThrowsIsAnsweredOnce) {
  CommandHarness h;
  h.register_state();
  h.seams.ui.prefs_get = [](AppState&) -> Reply { throw std::runtime_error("disk gone"); };
  h.seams.account.sign_out = [](const platform::AppHandle&, AppState&) -> Reply {
    throw std::runtime_error("no route");
  };
  h.seams.sync_loop.list_sync_failures = [](AppState&) -> json { throw std::runtime_error("bad row"); };
  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"prefs_get", "prefs_get: the work ended abnormally: disk gone"},    // on the pool
      {"sign_out", "sign_out: the work ended abnormally: no route"},       // a task
      {"sync_failures", "sync_failures: the work ended abnormally: bad row"},  // on the delivering thread
  };
  for (const Case& c : cases) {
    auto log = h.send(c.name);
    const test::Outcome got = log->first();
    EXPECT_FALSE(got.resolved);
    EXPECT_EQ(got.value, c.error);
    EXPECT_EQ(log->count(), 1u) << c.name;
  }
}

TEST(CommandsDispatch, ConnectAddressIsFixedAndSmallFactsAnswer) {
  CommandHarness h;
  // Asked before any state is registered, which shows that the address does not depend on it. The
  // extra argument is passed over, not refused.
  EXPECT_EQ(h.call("connect_base_url", {{"ignored", 1}}).value, "https://web.example/app/garrowick/connect");
  // A state made with a credential is what turns is_signed_in to true.
  h.register_state("credential");
  EXPECT_EQ(h.call("is_signed_in").value, true);
}

// The send step takes the file (read, then delete) on another thread while the page keeps asking
// for retries: with the file's lock no path may fall between a take and the next write.
TEST(CommandsRetry, TenThousandRetriesRacingTheSendStepLoseNoPath) {
  constexpr int kCount = 10'000;
  CommandHarness h;
  const std::filesystem::path shm = "/dev/shm";
  // Every retry works on the file on disk, so a memory-backed directory is preferred where there
  // is one, to keep ten thousand rounds quick.
  testing::TempDir data(std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path());
  // Built by hand instead of through the harness, because this state must use the directory that
  // the sending thread empties.
  auto state = std::make_shared<AppState>(AppStateInit{test::kWebBase, data.path(), {}, Connection{}, {}, {}});
  h.app->manage<AppState>(state);

  std::atomic<bool> done{false};
  std::set<std::string> taken;
  std::thread send_step([&] {
    for (;;) {
      // Read before the take, not after it. When it is true, every retry has been answered
      // already, so the take that follows sees the last write. Read after the take, it could end
      // the loop with a path still in the file.
      const bool last = done.load();
      auto bytes = take_retry_file(data.path());
      ASSERT_TRUE(bytes);
      // Two layers: the outer one says whether the read worked, the inner one is empty when there
      // was nothing to take, which is normal when this thread is faster.
      if (*bytes) {
        const json doc = json::parse(**bytes);
        for (const json& p : doc.at("paths")) taken.insert(p.get<std::string>());
      }
      if (last) return;
    }
  });
  for (int i = 0; i < kCount; ++i) {
    // Each path is used once, f0 to f9999, so the size of the set tells exactly how many arrived.
    const test::Outcome got = h.call("retry_sync", {{"path", "f" + std::to_string(i)}});
    ASSERT_TRUE(got.resolved) << got.value;
  }
  done = true;
  // The set has no lock of its own, so it may be read only after the join.
  send_step.join();
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace tavlin::app
