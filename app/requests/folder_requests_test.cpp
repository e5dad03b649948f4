/*
 * Checks folder request passes at two levels. The FolderRequestPass tests drive
 * folder_requests_pass with a scripted service and host, so limits, due times and picker failures
 * can be set by hand. The FolderRequestsAdded tests run the real routes and host against a fake
 * service and a temp home folder, then read back the answers, the watched folders and the notices.
 * One test between them checks how the listed JSON is read.
 */
#include "app/requests/folder_requests.h"

#include <gtest/gtest.h>

#include "app/requests/request_doubles_test.h"
#include "app/testing/sync_app_fixture.h"
#include "core/index/folder_tables.h"
#include "testing/fake_service/fake_request_routes.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedFolderHost;
using testing::ScriptedFolderService;
using testing::status;

// Passes take the time as an argument, so tests move the clock by adding seconds to this instead
// of sleeping.
const SteadyInstant kStart = SteadyInstant(1000h);

FolderRequest folder(std::string id, std::string path = "/x") { return {std::move(id), std::move(path), "", ""}; }

class FolderRequestPass : public ::testing::Test {
 protected:
  PassResult run(SteadyInstant now, bool forced = false) {
    return folder_requests_pass(state_, service_, host_, now, forced);
  }
  FolderRequestState state_;
  ScriptedFolderService service_;
  ScriptedFolderHost host_;
};

// r0 and r1 are queued but still count as looked at, so the limit of ten falls after r9: r2 to r9
// are added, r10 and r11 are not reached.
TEST_F(FolderRequestPass, TwelveWithTwoQueuedLookAtTenAndHandleEight) {
  for (int i = 0; i < 12; ++i) service_.list.push_back(folder("r" + std::to_string(i), "/f" + std::to_string(i)));
  state_.retry_queue = {{"r0", "added"}, {"r1", "added"}};
  // The 503 replies keep both queued answers unsent, so the queue must still hold two entries at
  // the end.
  service_.posts_answer.by_id["r0"] = {status(503)};
  service_.posts_answer.by_id["r1"] = {status(503)};
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::Done, 8}));
  EXPECT_EQ(host_.adds.size(), 8u);
  EXPECT_EQ(host_.adds.front(), "/f2");
  EXPECT_EQ(host_.adds.back(), "/f9");
  EXPECT_EQ(state_.retry_queue.size(), 2u);
}

// A 404 on the list holds unforced passes for 1800 seconds: at 1799 a plain pass is not due while
// a forced one goes through.
TEST_F(FolderRequestPass, NotOfferedListHoldsUnforcedPasses) {
  service_.fetch_error = status(404);
  EXPECT_EQ(run(kStart).outcome, PassOutcome::NotOffered);
  service_.fetch_error.reset();
  service_.list = {folder("a")};
  EXPECT_EQ(run(kStart + 1799s).outcome, PassOutcome::NotDue);
  EXPECT_EQ(run(kStart + 1799s, true), (PassResult{PassOutcome::Done, 1}));
  // The 500 shows that the pass at 1800 seconds really fetched, since a held pass would give
  // NotDue instead.
  service_.fetch_error = status(500);
  EXPECT_EQ(run(kStart + 1800s).outcome, PassOutcome::FetchFailed);
}

// Covers a typed path, a refusal, a picked folder and a request marked earlier; the refusal counts
// too, which makes four.
TEST_F(FolderRequestPass, EachRequestGetsItsOutcome) {
  service_.list = {{"typed", "  /typed\t", " Shown ", ""}, folder("again", "/already"), folder("picked", "  "),
                   folder("done-before", "/other")};
  host_.added["done-before"] = true;
  host_.picked = "/chosen";
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::Done, 4}));
  // Keyed by id so the checks don't depend on posting order; a missing answer reads as an empty
  // string and fails its comparison.
  std::map<std::string, std::string> posted(service_.posts.begin(), service_.posts.end());
  EXPECT_EQ(posted["typed"], "added");
  EXPECT_EQ(posted["again"], "already_added");
  EXPECT_EQ(posted["picked"], "added");
  EXPECT_EQ(posted["done-before"], "added");
  // The adds list records attempts, so the refused "/already" is in it, while "/other" is absent
  // because its mark answers before any add.
  EXPECT_EQ(host_.adds, (std::vector<std::string>{"/typed", "/already", "/chosen"}));
  EXPECT_EQ(host_.windows, 1);
  EXPECT_TRUE(host_.added["typed"]);
  EXPECT_FALSE(host_.added["again"]);
}

// With no folder scripted the picker counts as cancelled, which is a final answer: it is posted,
// but no mark is left.
TEST_F(FolderRequestPass, CancelledPickerIsAnsweredAndNotRemembered) {
  service_.list = {folder("c", "")};
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::Done, 1}));
  EXPECT_EQ(service_.posts.at(0).second, "cancelled");
  EXPECT_TRUE(host_.adds.empty());
  EXPECT_FALSE(host_.added["c"]);
}

// p1 meets the failed picker, typed is still answered, and p2 is skipped without a second try, so
// the count is 1 and one line is logged.
TEST_F(FolderRequestPass, APickerThatCannotStartLeavesItsRequestsForTheNextPass) {
  service_.list = {folder("p1", ""), folder("typed", "/t"), folder("p2", " ")};
  host_.picked = std::unexpected(std::string("no picker program was found"));
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::Done, 1}));
  EXPECT_EQ(service_.posts, (std::vector<std::pair<std::string, FolderRequestOutcome>>{{"typed", "added"}}));
  EXPECT_EQ(host_.windows, 1) << "the picker is not tried again within the pass";
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"device_folders: the folder picker could not start, so folder "
                                                   "request p1 waits for the next pass: no picker program was found"}));

  // The failure is remembered only within a pass, so one second later both requests reach the
  // picker. The adds list carries over, hence the leading "/t".
  service_.list = {folder("p1", ""), folder("p2", " ")};
  host_.picked = std::filesystem::path("/chosen");
  EXPECT_EQ(run(kStart + 1s), (PassResult{PassOutcome::Done, 2}));
  EXPECT_EQ(host_.adds, (std::vector<std::string>{"/t", "/chosen", "/chosen"}));
}

// An id with a dot drops the whole item, while a path of the wrong type only becomes empty, which
// a pass treats as a request for the picker.
TEST(FolderRequestList, ItemsWithoutASoundIdAreDropped) {
  const nlohmann::json reply = {
      {"requests",
       {{{"id", "a"}, {"path", "/p"}, {"showsIn", "S"}, {"createdAt", "t"}},
        {{"id", "b.c"}, {"path", "/p"}},
        {{"id", "d"}, {"path", 5}}}}};
  const auto listed = read_folder_requests(reply);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].shows_in, "S");
  EXPECT_EQ(listed[1].path, "");
}

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A home folder in the temp tree, the real add of watched folders, and a scripted window, picker
// and notice.
class FolderRequestsAdded : public testing::SyncAppTest {
 protected:
  // HOME is already set when this body runs, because members are initialised first. The link has a
  // name inside the home folder but a target outside it, for the refusal test below.
  FolderRequestsAdded() {
    set_up_folder();
    for (const char* folder : {"home/Documents", "home/Music", "home/Pictures", "home/.ssh"}) {
      fs::create_directories(dir_ / folder);
    }
    fs::create_directory_symlink("/etc", dir_ / "home/etc-link");
  }

  FolderRequestUi ui() {
    return {[this] { ++windows_; }, [this](const std::string& title) {
              titles_.push_back(title);
              return picked_;
            },
            [this](const std::string& title, const std::string& body) { notices_.push_back(title + "|" + body); }};
  }
  // Each call builds a new service and host, so what lasts between passes is the given state, the
  // app state and the fake service. Forced, because repeated passes use the same kStart and must
  // not be held by a due time.
  void run_pass(FolderRequestState& state) {
    FolderRequestRoutes service(RequestRoute{service::build_http_client(fake_.base_url()),
                                             [] { return std::optional<std::string>("credential-1"); }});
    auto host = folder_request_host(state_, ui());
    (void)folder_requests_pass(state, service, *host, kStart, true);
  }
  std::vector<fs::path> watched() {
    auto index = state_->index.lock();
    std::vector<fs::path> paths;
    // Kept in a named local so the rows stay alive while the loop walks them; value() throws if
    // the read failed, so a failure can't pass for an empty list.
    const auto rows = index::list_watched_folders(*index);
    for (const auto& row : rows.value()) paths.push_back(row.path);
    return paths;
  }
  std::string home(const std::string& rest = "") const { return (dir_ / "home" / rest).string(); }

  tavlin::testing::ScopedEnv home_env_{"HOME", (dir_ / "home").string()};
  tavlin::testing::FakeRequestRoutes routes_{fake_};
  FolderRequestState pass_state_;
  int windows_ = 0;
  std::vector<std::string> titles_;
  std::vector<std::string> notices_;
  // Starts as a cancel; a test assigns a path or an error to script another result.
  PickedFolder picked_ = std::nullopt;
};

// Blanks around the path and label are trimmed before use. A label of blanks alone counts as none,
// so the notice for Music shows the folder's own name.
TEST_F(FolderRequestsAdded, PathsWithBlanksAreAddedWithTheirLabels) {
  routes_.add_folder_request({{"id", "docs"}, {"path", "  " + home("Documents") + " \t"}, {"showsIn", " Ann & <Bob> "}});
  routes_.add_folder_request({{"id", "music"}, {"path", " " + home("Music") + " "}, {"showsIn", "  "}});
  run_pass(pass_state_);
  EXPECT_EQ(routes_.folder_answers().at("docs"), (Json{{"state", "added"}}));
  EXPECT_EQ(routes_.folder_answers().at("music"), (Json{{"state", "added"}}));
  EXPECT_EQ(watched(), (std::vector<fs::path>{home("Documents"), home("Music")}));
  EXPECT_EQ(notices_, (std::vector<std::string>{"Folder added to Tavlin|Ann & <Bob> is now added from the web.",
                                                "Folder added to Tavlin|Music is now added from the web."}));
}

// The ten cases exactly fill one pass; an eleventh would still be unanswered when the answers are
// read. The "nul" path is built with an explicit length of 3, since a plain literal would end at
// the zero byte and name the real Music folder.
TEST_F(FolderRequestsAdded, DangerousPathsAreRefusedAndNothingIsWatched) {
  const struct {
    std::string id;
    std::string path;
    std::string reason;
  } cases[] = {
      {"tilde", "~/x", "not_allowed"},
      {"dots", home("Music/../Documents"), "not_allowed"},
      {"relative", "..", "not_allowed"},
      {"root", "/", "not_allowed"},
      {"home", home(), "not_allowed"},
      {"ssh", home(".ssh"), "not_allowed"},
      {"etc", "/etc", "not_allowed"},
      {"etc-link", home("etc-link"), "not_allowed"},
      {"missing", home("nothing-here"), "not_found"},
      {"nul", home("Music") + std::string("\0/x", 3), "not_found"},
  };
  for (const auto& c : cases) routes_.add_folder_request({{"id", c.id}, {"path", c.path}});
  run_pass(pass_state_);
  const auto answers = routes_.folder_answers();
  for (const auto& c : cases) {
    EXPECT_EQ(answers.at(c.id), (Json{{"state", "refused"}, {"reason", c.reason}})) << c.id;
  }
  EXPECT_TRUE(watched().empty());
  EXPECT_TRUE(notices_.empty());
}

// The trailing slash makes the second text differ from the first, yet it must be recognised as the
// same folder.
TEST_F(FolderRequestsAdded, AFolderAlreadyWatchedIsAnsweredSo) {
  routes_.add_folder_request({{"id", "first"}, {"path", home("Music")}});
  routes_.add_folder_request({{"id", "second"}, {"path", home("Music") + "/"}});
  run_pass(pass_state_);
  EXPECT_EQ(routes_.folder_answers().at("second"), (Json{{"state", "refused"}, {"reason", "already_added"}}));
  EXPECT_EQ(watched().size(), 1u);
}

TEST_F(FolderRequestsAdded, ThePickerChoosesOrIsCancelled) {
  routes_.add_folder_request({{"id", "cancel"}, {"path", ""}});
  run_pass(pass_state_);
  EXPECT_EQ(routes_.folder_answers().at("cancel"), (Json{{"state", "refused"}, {"reason", "cancelled"}}));
  picked_ = fs::path(home("Pictures"));
  routes_.add_folder_request({{"id", "pick"}, {"path", " "}, {"showsIn", "Photos"}});
  run_pass(pass_state_);
  EXPECT_EQ(routes_.folder_answers().at("pick"), (Json{{"state", "added"}}));
  // One window for each request: the cancelled one was answered in the first pass and does not
  // open the picker again in the second.
  EXPECT_EQ(windows_, 2);
  EXPECT_EQ(titles_, (std::vector<std::string>(2, "Choose a folder to add to Tavlin")));
  EXPECT_EQ(watched(), (std::vector<fs::path>{home("Pictures")}));
  EXPECT_EQ(notices_, (std::vector<std::string>{"Folder added to Tavlin|Photos is now added from the web."}));
}

// Unlike a cancel, a failed start must leave no answer on the service, because an answer would
// settle the request before the person could choose.
TEST_F(FolderRequestsAdded, APickerThatCannotStartIsNoCancelAndIsTriedAtTheNextPass) {
  routes_.add_folder_request({{"id", "pick"}, {"path", ""}});
  picked_ = std::unexpected(std::string("no picker program was found"));
  ::testing::internal::CaptureStderr();
  run_pass(pass_state_);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(routes_.folder_answers().contains("pick")) << "the request stays pending on the service";
  EXPECT_NE(printed.find("device_folders: the folder picker could not start, so folder request pick waits for the "
                         "next pass: no picker program was found\n"),
            std::string::npos)
      << printed;

  // The same request is still listed, so a working picker is enough for the second pass to add the
  // folder.
  picked_ = fs::path(home("Pictures"));
  run_pass(pass_state_);
  EXPECT_EQ(routes_.folder_answers().at("pick"), (Json{{"state", "added"}}));
  EXPECT_EQ(watched(), (std::vector<fs::path>{home("Pictures")}));
}

// The first pass adds and marks the folder, then its POST fails with 503 and no answer arrives.
TEST_F(FolderRequestsAdded, AnAnswerLostAcrossARestartIsGivenAgainWithoutASecondAdd) {
  routes_.add_folder_request({{"id", "lost"}, {"path", home("Music")}});
  routes_.fail("POST", "/folder-requests/lost", 503);
  run_pass(pass_state_);
  EXPECT_TRUE(routes_.folder_answers().empty());
  // A new state has an empty retry queue, so the answer can only come from the mark in the
  // preferences. Without it the second pass would try the add again and answer "already_added".
  FolderRequestState after_restart;
  run_pass(after_restart);
  EXPECT_EQ(routes_.folder_answers().at("lost"), (Json{{"state", "added"}}));
  EXPECT_EQ(watched().size(), 1u);
  // Still one notice, since the second pass answers before reaching the add that shows it.
  EXPECT_EQ(notices_.size(), 1u);
}

}  // namespace
}  // namespace tavlin::app
