/*
 * Checks the file request pass at three levels. FileRequestPass runs it against a scripted service
 * and host, with the time passed in, to pin down holds, retries, limits and log lines.
 * FileRequestList feeds the list parser items at and past its limits. FileRequestsServed uses real
 * files, a real index and a fake service over HTTP, so it also covers the folder checks, the
 * uploads and the bodies that are posted.
 */
#include "app/requests/file_requests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/requests/request_doubles_test.h"
#include "app/testing/sync_app_fixture.h"
#include "base/sha256.h"
#include "core/index/file_records.h"
#include "core/index/folder_tables.h"
#include "testing/fake_service/fake_request_routes.h"

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedFileHost;
using testing::ScriptedFileService;
using testing::status;

// Time is an argument of the pass, so a hold of half an hour is tested by adding to this value,
// without sleeping.
const SteadyInstant kStart = SteadyInstant(1000h);

// Request "a" asks for "key-a", and the scripted host records its upload as "id-key-a"; the
// expected upload lists rely on this chain.
FileRequest request(std::string id) { return {id, "key-" + id, ""}; }

FileRequestAnswer refused(std::string code) { return {FileRequestAnswer::Refused{std::move(code)}}; }
// Has to match the entity and fingerprint the scripted host hands out, since posted answers are
// compared with it.
FileRequestAnswer read_answer() { return {FileRequestAnswer::Read{"entity-1", std::string(64, 'a')}}; }

// The test framework builds a new fixture for each test, so queue, hold and attempts carry over
// between run() calls of one test but not between tests.
class FileRequestPass : public ::testing::Test {
 protected:
  PassResult run(SteadyInstant now, bool forced = false) {
    return file_requests_pass(state_, service_, host_, now, forced);
  }
  FileRequestState state_;
  ScriptedFileService service_;
  ScriptedFileHost host_;
};

TEST_F(FileRequestPass, NotOfferedListHoldsUnforcedPassesForHalfAnHour) {
  service_.fetch_error = status(404);
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::NotOffered, 0}));
  service_.fetch_error.reset();
  service_.list = {request("a")};
  // One second before the hold of 1800 seconds ends. The list would work again by now, so NotDue
  // shows that it was not asked.
  EXPECT_EQ(run(kStart + 1799s), (PassResult{PassOutcome::NotDue, 0}));
  EXPECT_TRUE(service_.posts.empty());
  // A forced pass ignores the hold.
  EXPECT_EQ(run(kStart + 10s, true), (PassResult{PassOutcome::Done, 1}));
  service_.fetch_error = status(404);
  (void)run(kStart + 20s, true);
  service_.fetch_error.reset();
  // The second 404 came at 20 s and started a new hold, which ends at 1820 s; a pass at that very
  // moment is due.
  EXPECT_EQ(run(kStart + 20s + 1800s).outcome, PassOutcome::Done);
}

TEST_F(FileRequestPass, OtherListErrorsFailTheFetchAndHoldNothing) {
  for (const ServiceOutcome& outcome : {status(401), status(403), status(500), ServiceOutcome::failed("no reply")}) {
    // Each round runs at the same instant, so a hold left by an earlier error would show up here
    // as NotDue instead of FetchFailed.
    service_.fetch_error = outcome;
    EXPECT_EQ(run(kStart), (PassResult{PassOutcome::FetchFailed, 0}));
    EXPECT_FALSE(state_.next_due);
  }
}

TEST_F(FileRequestPass, UnpostedAnswerWaitsAndGoesFirstWithoutServingAgain) {
  service_.list = {request("a")};
  // The first 503 meets the post of the first pass and the second meets the retry of the next one,
  // so the answer stays queued through two passes.
  service_.posts_answer.by_id["a"] = {status(503), status(503)};
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::Done, 1}));
  ASSERT_EQ(state_.retry_queue.size(), 1u);
  // "a" is still listed although its answer is queued; the pass has to skip it and serve only "b".
  service_.list = {request("b"), request("a")};
  EXPECT_EQ(run(kStart + 30s), (PassResult{PassOutcome::Done, 1}));
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"id-key-a", "id-key-b"}));
  // The three posts are "a", then "a" again from the queue, then "b".
  ASSERT_EQ(service_.posts.size(), 3u);
  EXPECT_EQ(service_.posts[1].first, "a");  // the queued answer, before the list
  EXPECT_EQ(service_.posts[1].second, read_answer());
  service_.list.clear();
  // The script for "a" is used up, so this retry goes through. It empties the queue but adds
  // nothing to the count, which covers new answers only.
  EXPECT_EQ(run(kStart + 60s), (PassResult{PassOutcome::Done, 0}));
  EXPECT_TRUE(state_.retry_queue.empty());
  EXPECT_EQ(host_.uploads.size(), 2u);
}

TEST_F(FileRequestPass, SettledStatusesAreNeverPostedAgain) {
  for (int code : {200, 400, 402, 409, 422}) {
    // Each status gets its own state, so a queue left by one code cannot affect the next.
    FileRequestState fresh;
    service_.posts.clear();
    service_.list = {request("a")};
    service_.posts_answer.by_id["a"] = {status(code)};
    (void)file_requests_pass(fresh, service_, host_, kStart, false);
    // With an empty list, only a queued answer could cause another post in the second pass; a
    // single post therefore shows that nothing was queued.
    service_.list.clear();
    (void)file_requests_pass(fresh, service_, host_, kStart + 30s, false);
    EXPECT_EQ(service_.posts.size(), 1u) << code;
  }
}

TEST_F(FileRequestPass, NotFoundOnPostsEmptiesTheQueueOrDropsTheAnswer) {
  service_.list = {request("a"), request("b")};
  service_.posts_answer.by_id["a"] = {status(503), status(404)};
  service_.posts_answer.by_id["b"] = {status(404)};
  // The answer to "a" gets 503 and is queued; the one to "b" gets 404, which ends the pass and
  // drops that answer. This leaves one entry in the queue.
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::NotOffered, 0}));
  EXPECT_EQ(state_.retry_queue.size(), 1u);
  // The retry of "a" now meets its 404, which empties the queue before the list is fetched.
  EXPECT_EQ(run(kStart, true), (PassResult{PassOutcome::NotOffered, 0}));
  EXPECT_TRUE(state_.retry_queue.empty());
  EXPECT_EQ(run(kStart + 60s).outcome, PassOutcome::NotDue);
}

TEST_F(FileRequestPass, ThreeFailedUploadsStopServingUntilTheRequestLeavesTheList) {
  service_.list = {request("a")};
  // Five failures are scripted for four passes, so a fourth upload would fail too and be recorded;
  // the count of three below shows that it was never tried.
  for (int i = 0; i < 5; ++i) host_.upload_results.push_back({UploadOutcome::TryLater{"The computer could not reach Tavlin."}});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(run(kStart + i * 30s), (PassResult{PassOutcome::Done, 0}));
  EXPECT_EQ(host_.uploads.size(), 3u);
  EXPECT_TRUE(service_.posts.empty());
  EXPECT_EQ(host_.lines.back(),
            "file request a: not sent yet (The computer could not reach Tavlin.); will try again");
  // A pass that sees the list without "a" clears its attempts, so the upload is tried a fourth
  // time once "a" is back.
  service_.list.clear();
  (void)run(kStart + 200s);
  service_.list = {request("a")};
  (void)run(kStart + 230s);
  EXPECT_EQ(host_.uploads.size(), 4u);
}

TEST_F(FileRequestPass, FourRequestsGiveThreeThenOne) {
  service_.list = {request("a"), request("b"), request("c"), request("d")};
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::Done, 3}));
  // Stands for the service dropping the requests that were answered; the one past the limit is
  // still listed and gets its turn.
  service_.list = {request("d")};
  EXPECT_EQ(run(kStart + 30s), (PassResult{PassOutcome::Done, 1}));
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"id-key-a", "id-key-b", "id-key-c", "id-key-d"}));
}

// Each case changes one thing in the host or the request and then checks the posted answer, the
// last log line and the number of uploads. Uploads are 0 where a check refuses before sending and
// 1 where the result comes from the upload or from the look at the file after it. In "changed
// after" the upload itself succeeds and only the later facts differ.
TEST_F(FileRequestPass, EachCheckRefusesWithItsCode) {
  const struct {
    const char* name;
    std::function<void(ScriptedFileHost&, FileRequest&)> arrange;
    FileRequestAnswer answer;
    std::string line;
    std::size_t uploads = 1;
  } cases[] = {
      {"switch off", [](auto& h, auto&) { h.enabled = false; }, refused("not_allowed"),
       "file request a: refused (not_allowed) this computer's switch for opening files from other devices is off", 0},
      {"not indexed", [](auto&, auto& r) { r.file_key = "missing"; }, refused("not_found"),
       "file request a: refused (not_found) no such file in this computer's index", 0},
      {"at the cap", [](auto& h, auto&) { h.size = 2'147'483'648; }, read_answer(),
       "file request a: served, 2147483648 bytes, entity entity-1"},
      {"over the cap", [](auto& h, auto&) { h.size = 2'147'483'649; }, refused("too_large"),
       "file request a: refused (too_large) 2147483649 bytes is over the 2 GB cap", 0},
      {"size refused", [](auto& h, auto&) { h.upload_results = {{UploadOutcome::TooLarge{}}}; }, refused("too_large"),
       "file request a: refused (too_large) the server refused the size"},
      {"upload refused", [](auto& h, auto&) { h.upload_results = {{UploadOutcome::Refused{"no"}}}; },
       refused("not_allowed"), "file request a: refused (not_allowed) no"},
      {"other bytes met", [](auto& h, auto&) { h.upload_results = {{UploadOutcome::Changed{}}}; }, refused("changed"),
       "file request a: refused (changed) the file changed while it was being sent"},
      {"changed after", [](auto& h, auto&) { h.facts_after = FileFacts{10, 101}; }, refused("changed"),
       "file request a: refused (changed) the file changed while it was being sent"},
  };
  for (const auto& c : cases) {
    FileRequestState state;
    ScriptedFileService service;
    ScriptedFileHost host;
    FileRequest r = request("a");
    c.arrange(host, r);
    service.list = {r};
    // A refusal is an answer as well, so each case ends as Done with a count of 1.
    EXPECT_EQ(file_requests_pass(state, service, host, kStart, false), (PassResult{PassOutcome::Done, 1})) << c.name;
    ASSERT_EQ(service.posts.size(), 1u) << c.name;
    EXPECT_EQ(service.posts[0].second, c.answer) << c.name;
    // Stops the test here if nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(host.lines.empty()) << c.name;
    EXPECT_EQ(host.lines.back(), c.line) << c.name;
    EXPECT_EQ(host.uploads.size(), c.uploads) << c.name;
  }
}

// Refusals take places in the pass just as uploads do: of four requests, three are answered
// although nothing is sent.
TEST_F(FileRequestPass, SwitchOffRefusesThreePerPass) {
  host_.enabled = false;
  service_.list = {request("a"), request("b"), request("c"), request("d")};
  EXPECT_EQ(run(kStart), (PassResult{PassOutcome::Done, 3}));
  EXPECT_TRUE(host_.uploads.empty());
}

// Of the ten items two survive. They mark the limits: an id of 64 characters and a key of 200 are
// kept, while 65 and 201 are dropped, as are ids with a dot or slash, an id that is a number, and
// an item without a key.
TEST(FileRequestList, ItemsBreakingTheirRulesAreDropped) {
  const nlohmann::json reply = {
      {"requests",
       {{{"id", "ok-1_A"}, {"fileKey", "k"}, {"path", "C:/x"}},
        {{"id", std::string(64, 'i')}, {"fileKey", std::string(200, 'k')}},
        {{"id", std::string(65, 'i')}, {"fileKey", "k"}},
        {{"id", "a.b"}, {"fileKey", "k"}},
        {{"id", "a/b"}, {"fileKey", "k"}},
        {{"id", ""}, {"fileKey", "k"}},
        {{"id", 7}, {"fileKey", "k"}},
        {{"id", "c"}, {"fileKey", std::string(201, 'k')}},
        {{"id", "d"}, {"fileKey", ""}},
        {{"id", "e"}}}}};
  const auto listed = read_file_requests(reply);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, "ok-1_A");
  EXPECT_EQ(listed[0].path, "C:/x");
  EXPECT_EQ(listed[1].file_key.size(), 200u);
  // A reply of the wrong shape gives an empty list and does not throw.
  EXPECT_TRUE(read_file_requests({{"requests", "nope"}}).empty());
  EXPECT_TRUE(read_file_requests(nlohmann::json::array()).empty());
}

namespace fs = std::filesystem;
using tavlin::testing::FakeRequestRoutes;
using tavlin::testing::write_file;
using Json = nlohmann::json;

// A watched folder "Work" and the Tavlin folder with files in the index, a file indexed outside
// both, and the fake's request routes beside its sync web.
class FileRequestsServed : public testing::SyncAppTest {
 protected:
  // "Elsewhere" exists on disk but is not watched. The checks use EXPECT because the ASSERT macros
  // return from the function, which a constructor does not allow.
  FileRequestsServed() {
    set_up_folder();
    fs::create_directories(dir_ / "Work/sub");
    fs::create_directories(dir_ / "Elsewhere");
    auto index = state_->index.lock();
    EXPECT_TRUE(index::add_watched_folder(*index, dir_ / "Work", "Work", "fk-work"));
  }

  // Writes and indexes the file; answers its device-local id.
  std::string indexed(const fs::path& path, const std::string& bytes, std::optional<std::string> id = {}) {
    write_file(path, bytes);
    auto index = state_->index.lock();
    auto added = index::upsert_file(*index, path, sha256_hex(std::string_view(bytes)),
                                    static_cast<std::int64_t>(bytes.size()), 100, std::nullopt);
    EXPECT_TRUE(added);
    // With an id given, the generated one is replaced, so a test can know the uploaded file's name
    // in advance.
    if (!id) return *added;
    EXPECT_TRUE(index->execute("UPDATE files SET device_local_file_id = ?1 WHERE device_local_file_id = ?2", *id,
                               *added));
    return *id;
  }

  // The passes are forced, so no hold gets in the way. Each gets a new host, while pass_state_
  // carries the queue and attempts from one to the next.
  void run_passes(int passes = 1) {
    FileRequestRoutes service(RequestRoute{service::build_http_client(fake_.base_url()),
                                           [] { return std::optional<std::string>("credential-1"); }});
    for (int i = 0; i < passes; ++i) {
      auto host = file_request_host(state_);
      (void)file_requests_pass(pass_state_, service, *host, kStart + i * 30s, true);
    }
  }

  std::size_t sync_calls() const {
    std::size_t calls = 0;
    // Adds 1 for each request under the sync prefix, which leaves out the calls that list and
    // answer file requests.
    for (const auto& request : fake_.requests()) calls += request.path.starts_with(tavlin::testing::kFakeSyncPrefix);
    return calls;
  }

  FakeRequestRoutes routes_{fake_};
  FileRequestState pass_state_;
};

TEST_F(FileRequestsServed, WatchedAndTavlinFolderFilesArriveInJustAdded) {
  const std::string bytes(9'000'000, 'b');
  const std::string id = indexed(dir_ / "Work/Budget 2024.xlsx", bytes, "a1b2-c3d4-e5f6-0789");
  fs::create_directories(root_);
  const std::string notes = indexed(root_ / "notes.txt", "in the Tavlin folder");
  // The path sent along is not a real one; the file still arrives because only the key is looked
  // up.
  routes_.add_file_request({{"id", "r1"}, {"fileKey", id}, {"path", "ignored"}});
  routes_.add_file_request({{"id", "r2"}, {"fileKey", notes}});
  run_passes();

  // The name carries the first eight characters of the id without its dashes:
  // "a1b2-c3d4-e5f6-0789" gives "a1b2c3d4".
  auto budget = web_.file_at({"My files", "Just added"}, "Budget 2024 (a1b2c3d4).xlsx");
  ASSERT_TRUE(budget);
  EXPECT_EQ(budget->content(), bytes);
  EXPECT_EQ(routes_.file_answers().at("r1"),
            (Json{{"state", "read"}, {"entityId", budget->entity_id}, {"sha256", sha256_hex(std::string_view(bytes))}}));
  auto note = web_.file_at({"My files", "Just added"}, upload_name("notes.txt", notes));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->content(), "in the Tavlin folder");
  EXPECT_EQ(routes_.file_answers().at("r2").at("state"), "read");
}

TEST_F(FileRequestsServed, OnlyTheExactZeroTurnsTheSwitchOff) {
  const std::string id = indexed(dir_ / "Work/a.txt", "a");
  // A stored "false" still leaves the switch on; "0" is the value that gives a refusal. Each value
  // makes its own request id, such as "r0", so the answers stay apart.
  for (const auto& [value, state] : {std::pair{"0", "refused"}, {"false", "read"}, {"", "read"}}) {
    set_pref("remote_open", value);
    routes_.add_file_request({{"id", std::string("r") + value}, {"fileKey", id}});
    run_passes();
    EXPECT_EQ(routes_.file_answers().at(std::string("r") + value).at("state"), state) << value;
  }
  EXPECT_EQ(routes_.file_answers().at("r0"), (Json{{"state", "refused"}, {"reason", "not_allowed"}}));
}

TEST_F(FileRequestsServed, HostileRequestsAreRefusedOrNeverAnsweredAndNothingIsSent) {
  const std::string outside = indexed(dir_ / "Elsewhere/secret.txt", "secret");
  // The file is indexed while it is a plain file and only then replaced by a link, so the index
  // holds a path under "Work" that now leads outside it.
  const std::string relinked = indexed(dir_ / "Work/linked.txt", "linked");
  fs::remove(dir_ / "Work/linked.txt");
  fs::create_symlink(dir_ / "Elsewhere/secret.txt", dir_ / "Work/linked.txt");
  const std::string below = indexed(dir_ / "Work/sub/inner.txt", "inner");
  write_file(dir_ / "Elsewhere/inner.txt", "not this one");
  fs::remove_all(dir_ / "Work/sub");
  // Here a folder on the way is the link: "Work/sub/inner.txt" still opens by name but is really
  // the file in "Elsewhere". Looking only at the last part of the path would miss this.
  fs::create_directory_symlink(dir_ / "Elsewhere", dir_ / "Work/sub");
  const std::string pipe = indexed(dir_ / "Work/pipe", "");
  fs::remove(dir_ / "Work/pipe");
  // Opening a pipe for reading normally waits until someone writes to it, so a check that opened
  // it that way would hang this test.
  ASSERT_EQ(::mkfifo((dir_ / "Work/pipe").c_str(), 0600), 0);
  const std::string good = indexed(dir_ / "Work/good.txt", "fine");
  // "work" is another folder than the watched "Work", and "WORK" one that is watched no more.
  write_file(dir_ / "work/secret.txt", "secret");
  const std::string case_variant = indexed(dir_ / "Work/to-case-variant.txt", "plain");
  fs::remove(dir_ / "Work/to-case-variant.txt");
  // The link's target differs from a watched path only in the case of "work", so the folder
  // comparison has to respect case. This needs a file system that does so too.
  fs::create_symlink(dir_ / "work/secret.txt", dir_ / "Work/to-case-variant.txt");
  const std::string unwatched = indexed(dir_ / "WORK/kept-private.txt", "private");

  const Json refused_not_found = {{"state", "refused"}, {"reason", "not_found"}};
  const Json refused_not_allowed = {{"state", "refused"}, {"reason", "not_allowed"}};
  // A case without an answer is one whose id or key breaks the list rules, so it is dropped before
  // the pass and nothing is posted for it.
  const struct {
    std::string id;
    std::string file_key;
    std::optional<Json> answer;
  } cases[] = {
      {"unknown", "no-such-key", refused_not_found},
      {"long-key", std::string(201, 'k'), std::nullopt},
      {std::string(65, 'i'), good, std::nullopt},
      {"dot.id", good, std::nullopt},
      {"slash/id", good, std::nullopt},
      {"outside", outside, refused_not_allowed},
      {"relinked", relinked, refused_not_allowed},
      {"below-link", below, refused_not_allowed},
      {"fifo", pipe, refused_not_found},
      {"case-variant", case_variant, refused_not_allowed},
      {"unwatched", unwatched, refused_not_allowed},
  };
  for (const auto& c : cases) routes_.add_file_request({{"id", c.id}, {"fileKey", c.file_key}});
  // Four of the eleven requests are dropped by the list rules; the other seven need three passes,
  // as three, three and one.
  run_passes(3);
  const auto answers = routes_.file_answers();
  for (const auto& c : cases) {
    auto found = answers.find(c.id);
    if (!c.answer) {
      EXPECT_EQ(found, answers.end()) << c.id;
    } else {
      ASSERT_NE(found, answers.end()) << c.id;
      EXPECT_EQ(found->second, *c.answer) << c.id;
    }
  }
  // Each refusal comes before the upload step, so not even a first sync call is made.
  EXPECT_EQ(sync_calls(), 0u);
  EXPECT_TRUE(web_.uploads().empty());
}

}  // namespace
}  // namespace tavlin::app
