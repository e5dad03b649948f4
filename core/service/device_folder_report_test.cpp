/*
 * Checks the device-folder report from the JSON it sends to the count of files behind its figures.
 * The gate tests pass made-up times counted from one fixed start, so waits of minutes or hours are
 * checked without sleeping. A gate carries its state from one recorded outcome to the next, so the
 * order of the steps inside those tests matters. The service test runs the whole loop of asking,
 * posting, classifying and recording against a scripted HTTP service. The key and count tests work
 * on a real index database and real files in temporary folders.
 */
#include "core/service/device_folder_report.h"

#include <gtest/gtest.h>

#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "core/service/service_client.h"
#include "testing/fake_service/fake_service.h"
#include "testing/temp_dir.h"

namespace tavlin::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using tavlin::testing::FakeReply;
using tavlin::testing::FakeService;
using tavlin::testing::TempDir;
using tavlin::testing::write_file;

// Ten hours past the clock's epoch, so a recorded time never equals a default-made time point.
const ReportClock::time_point t0 = ReportClock::time_point{} + 10h;

// The values follow the field order of DeviceFolder, so a reordered struct must be matched here.
// Read 3 of 5 is fixed, which lets a test change one figure and know that nothing else differs.
DeviceFolder folder(std::string key, std::uint64_t skipped = 0) {
  return {std::move(key), "Photos", std::nullopt, 3, 5, skipped, DeviceFolderKind::Watched, DeviceFolderState::Indexing};
}

bool is_accepted(const ReportOutcome& o) { return std::holds_alternative<ReportOutcome::Accepted>(o.kind); }
bool is_signed_out(const ReportOutcome& o) { return std::holds_alternative<ReportOutcome::SignedOut>(o.kind); }
bool is_try_later(const ReportOutcome& o) { return std::holds_alternative<ReportOutcome::TryLater>(o.kind); }
// None means another outcome; a refusal gives its text whatever that text is.
std::optional<std::string> refused_text(const ReportOutcome& o) {
  if (auto* r = std::get_if<ReportOutcome::Refused>(&o.kind)) return r->text;
  return std::nullopt;
}

TEST(DeviceFolderReportTest, ReportCarriesTheFirst50FoldersAndAllSkipped) {
  std::vector<DeviceFolder> folders;
  // Sixty folders with 2 skipped files each: the list is cut to 50, but the sum covers all 60 and
  // gives 120, not 100.
  for (int i = 0; i < 60; ++i) folders.push_back(folder("k" + std::to_string(i), 2));
  folders[0].last_change_at = "2023-11-14T22:13:20Z";
  folders[0].kind = DeviceFolderKind::Sync;
  folders[0].state = DeviceFolderState::Paused;
  json report = build_device_folder_report("2024-01-01T00:00:00Z", folders, 7, 4);
  EXPECT_EQ(report["folders"].size(), 50u);
  EXPECT_EQ(report["skippedCount"], 120);
  EXPECT_EQ(report["waitingCount"], 7);
  EXPECT_EQ(report["unreadableCount"], 4);
  EXPECT_EQ(report["reportedAt"], "2024-01-01T00:00:00Z");
  // Compares the exact text, so a renamed, added or lost member fails. The members come out in
  // alphabetical order because nlohmann::json keeps its objects sorted by key.
  EXPECT_EQ(compact_json(report["folders"][0]),
            R"({"folderKey":"k0","kind":"sync","label":"Photos","lastChangeAt":"2023-11-14T22:13:20Z","read":3,"state":"paused","total":5})");
  EXPECT_TRUE(report["folders"][1]["lastChangeAt"].is_null());
  // The read count and the change time set above do not appear here: a difference in figures alone
  // must not look like a different folder set.
  EXPECT_EQ(folder_set_signature({folders[0], folders[1]}), "k0|Photos|Sync|Paused;k1|Photos|Watched|Indexing");
}

TEST(DeviceFolderReportTest, RepliesClassify) {
  struct Case {
    std::uint16_t status;
    json body;
    const char* outcome;  // "accepted", "signed out", "try later", or the refusal text
  } cases[] = {
      {200, nullptr, "accepted"},  {204, nullptr, "accepted"},   {400, {{"error", 5}}, "unknown"},
      {400, {{"error", ""}}, ""},  {400, {{"error", "too many"}}, "too many"},
      {400, nullptr, "unknown"},   {401, nullptr, "signed out"}, {403, {{"error", "x"}}, "signed out"},
      {404, nullptr, "try later"}, {500, nullptr, "try later"},  {302, nullptr, "try later"},
  };
  // The number 5 as "error" is not text, so it gives "unknown". A 403 stays signed out even with
  // an error text, and a redirect such as 302 counts as try later.
  for (const auto& c : cases) {
    ReportOutcome o = classify_report_reply(c.status, c.body);
    // The dereference is reached only when the other three outcomes are ruled out, so a refusal
    // text is there.
    std::string got = is_accepted(o) ? "accepted" : is_signed_out(o) ? "signed out" : is_try_later(o) ? "try later"
                                                                                                       : *refused_text(o);
    EXPECT_EQ(got, c.outcome) << c.status << " " << c.body;
  }
}

TEST(DeviceFolderGateTest, PacesByWhatChanged) {
  FolderReportGate gate;
  std::vector<DeviceFolder> folders{folder("k1")};
  // Without a credential nothing is sent, even on a fresh gate; with one, the first report goes
  // out at once.
  EXPECT_FALSE(should_send_folder_report(gate, t0, folders, std::nullopt));
  EXPECT_TRUE(should_send_folder_report(gate, t0, folders, "c1"));
  record_folder_report_outcome(gate, t0, folders, "c1", {ReportOutcome::Accepted{}});

  // Unchanged: a heartbeat after more than 899 seconds.
  EXPECT_FALSE(should_send_folder_report(gate, t0 + 899s, folders, "c1"));
  EXPECT_TRUE(should_send_folder_report(gate, t0 + 900s, folders, "c1"));
  // Only the figures changed: after more than 59 seconds.
  auto more_read = folders;
  // The read count belongs to the content signature but not to the set signature, so the middle
  // wait applies.
  more_read[0].read = 4;
  EXPECT_FALSE(should_send_folder_report(gate, t0 + 59s, more_read, "c1"));
  EXPECT_TRUE(should_send_folder_report(gate, t0 + 60s, more_read, "c1"));
  // The folder set changed (a state): after more than 1 second.
  auto watched = folders;
  // The state is part of the set signature, so this gets the shortest wait, although the figures
  // are the same.
  watched[0].state = DeviceFolderState::Watched;
  EXPECT_FALSE(should_send_folder_report(gate, t0 + 1s, watched, "c1"));
  EXPECT_TRUE(should_send_folder_report(gate, t0 + 2s, watched, "c1"));
  // Another credential: at once.
  EXPECT_TRUE(should_send_folder_report(gate, t0, folders, "c2"));
}

TEST(DeviceFolderGateTest, SignedOutAndRefusedSilenceUntilTheirCauseChanges) {
  FolderReportGate gate;
  std::vector<DeviceFolder> folders{folder("k1")};
  // Signed out is tied to the credential: 10000 seconds do not lift it, while another credential
  // may post one second later.
  record_folder_report_outcome(gate, t0, folders, "c1", {ReportOutcome::SignedOut{}});
  EXPECT_FALSE(should_send_folder_report(gate, t0 + 10000s, folders, "c1"));
  EXPECT_TRUE(should_send_folder_report(gate, t0 + 1s, folders, "c2"));

  // A refusal is tied to the folder set instead. The label is part of that set, so a new label
  // opens the gate while the credential stays the same.
  record_folder_report_outcome(gate, t0, folders, "c2", {ReportOutcome::Refused{"bad"}});
  EXPECT_FALSE(should_send_folder_report(gate, t0 + 10000s, folders, "c2"));
  auto relabelled = folders;
  relabelled[0].label = "Pictures";
  EXPECT_TRUE(should_send_folder_report(gate, t0 + 1s, relabelled, "c2"));

  // Acceptance must clear both refusal marks, or the heartbeat checked below would stay blocked.
  record_folder_report_outcome(gate, t0, relabelled, "c2", {ReportOutcome::Accepted{}});
  EXPECT_FALSE(gate.refused_set);
  EXPECT_FALSE(gate.refused_credential);
  EXPECT_TRUE(should_send_folder_report(gate, t0 + 900s, relabelled, "c2"));
}

TEST(DeviceFolderGateTest, TryLaterBacksOff) {
  FolderReportGate gate;
  std::vector<DeviceFolder> folders{folder("k1")};
  // The wait after each failure in a row, in seconds. The second 900 shows that the wait stops
  // growing there.
  const std::int64_t waits[] = {30, 60, 120, 300, 600, 900, 900};
  auto now = t0;
  for (std::int64_t wait : waits) {
    record_folder_report_outcome(gate, now, folders, "c1", {ReportOutcome::TryLater{}});
    // No report has been accepted yet, so only the retry time can hold the gate shut. It is closed
    // one second before the wait ends and open at the exact second.
    EXPECT_FALSE(should_send_folder_report(gate, now + std::chrono::seconds(wait - 1), folders, "c1")) << wait;
    EXPECT_TRUE(should_send_folder_report(gate, now + std::chrono::seconds(wait), folders, "c1")) << wait;
    // Moves to the end of this wait, so the next failure falls where a real retry would: at 30,
    // then 90, then 210 seconds after the start.
    now += std::chrono::seconds(wait);
  }
  record_folder_report_outcome(gate, now, folders, "c1", {ReportOutcome::Accepted{}});
  EXPECT_EQ(gate.failures, 0u);
  EXPECT_FALSE(gate.retry_at);
}

// The device-folders thread's turn: ask the gate, post, classify (no reply is TryLater), record.
bool report_turn(FolderReportGate& gate, ReportClock::time_point now, const ServiceClient& client,
                 const std::vector<DeviceFolder>& folders, std::string_view credential) {
  // A closed gate ends the turn before any request is made and leaves the gate as it was.
  if (!should_send_folder_report(gate, now, folders, credential)) return false;
  auto reply = post_folder_report(client, credential, build_device_folder_report("2024-01-01T00:00:00Z", folders, 0, 0));
  ReportOutcome outcome = reply ? classify_report_reply(reply->status, reply->value) : ReportOutcome{ReportOutcome::TryLater{}};
  record_folder_report_outcome(gate, now, folders, credential, outcome);
  // True means a post was tried, whatever became of it.
  return true;
}

TEST(DeviceFolderReportServiceTest, RepliesDriveTheGate) {
  FakeService fake;
  const std::string route = "/api/orvik-files/phone/device/folders";
  auto client = build_http_client(fake.base_url(), std::chrono::seconds(20));
  std::vector<DeviceFolder> folders{folder("k1")};
  FolderReportGate gate;

  // The replies are used up in order, one for each post, so a turn that wrongly posted would take
  // the reply meant for a later one.
  fake.script_sequence("POST", route,
                       {FakeReply::text(503, "busy"), FakeReply::json(400, {{"error", "too many folders"}}),
                        FakeReply::empty(401), FakeReply::empty(403), FakeReply::json(200, {{"ok", true}})});
  EXPECT_TRUE(report_turn(gate, t0, client, folders, "c1"));  // 503: try later, 30 s
  EXPECT_FALSE(report_turn(gate, t0 + 29s, client, folders, "c1"));
  EXPECT_TRUE(report_turn(gate, t0 + 30s, client, folders, "c1"));  // 400: refused
  EXPECT_EQ(gate.refused_set, folder_set_signature(folders));
  EXPECT_FALSE(report_turn(gate, t0 + 5000s, client, folders, "c1"));
  // The changed state makes another folder set, which lifts the refusal although the credential is
  // still c1.
  folders[0].state = DeviceFolderState::Watched;
  EXPECT_TRUE(report_turn(gate, t0 + 5000s, client, folders, "c1"));  // 401: signed out
  EXPECT_FALSE(report_turn(gate, t0 + 6000s, client, folders, "c1"));
  EXPECT_TRUE(report_turn(gate, t0 + 6000s, client, folders, "c2"));  // 403: signed out too
  EXPECT_FALSE(report_turn(gate, t0 + 7000s, client, folders, "c2"));
  EXPECT_TRUE(report_turn(gate, t0 + 7000s, client, folders, "c3"));  // 200
  EXPECT_EQ(gate.last_credential, "c3");

  auto seen = fake.requests_to("POST", route);
  // Nine turns were asked for and five posted; the four held back must not have reached the
  // service.
  ASSERT_EQ(seen.size(), 5u);
  // The last request must carry the newest credential, and the state as changed midway through the
  // test.
  EXPECT_EQ(seen[4].header("authorization"), "Bearer c3");
  EXPECT_EQ(seen[4].json()["folders"][0]["state"], "watched");
}

TEST(FolderKeysTest, NewKeysAndTheKeptSyncFolderKey) {
  std::string key = new_folder_key();
  // The letter "k" and 32 hex digits make 33 characters.
  ASSERT_EQ(key.size(), 33u);
  EXPECT_EQ(key[0], 'k');
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 1), std::string::npos);
  EXPECT_NE(key, new_folder_key());

  TempDir temp;
  auto db = index::open_index(temp / "local-index.sqlite3");
  ASSERT_TRUE(db);
  std::string first = sync_folder_key(*db);
  EXPECT_EQ(first.size(), 33u);
  // The second call must read the stored key back; a new one each time would give the folder a new
  // identity.
  EXPECT_EQ(sync_folder_key(*db), first);
  ASSERT_TRUE(index::pref_set(*db, kSyncFolderKeyPref, ""));
  std::string replaced = sync_folder_key(*db);
  EXPECT_EQ(replaced.size(), 33u);
  EXPECT_NE(replaced, first);
  // The replacement must be stored too, so that later calls agree on it.
  EXPECT_EQ(index::pref_get(*db, kSyncFolderKeyPref).value(), replaced);
}

TEST(CountFolderFilesTest, CountsFilesLeavingOutWhatTheRulesLeaveOut) {
  TempDir temp;
  fs::path root = temp / "Docs";
  write_file(root / "a.txt", "a");
  write_file(root / "sub" / "b.txt", "b");
  write_file(root / "sub" / "deeper" / "c.txt", "c");
  write_file(root / "desktop.ini", "x");  // ignored name
  write_file(root / "sub" / "~$draft.docx", "x");
  // These files lie one level further down, in pkg, so the count of skipped files has to reach
  // below the skipped folder's first level.
  for (int i = 0; i < 10; ++i) write_file(root / "node_modules" / "pkg" / ("f" + std::to_string(i)), "x");
  write_file(temp / "outside" / "o1.txt", "o");
  write_file(temp / "outside" / "o2.txt", "o");
  // Links are neither followed nor counted as skipped. Entering this one would raise the total
  // from 3 to 5.
  fs::create_directory_symlink(temp / "outside", root / "link-to-outside");
  fs::create_symlink(temp / "outside" / "o1.txt", root / "file-link.txt");
  // The newest time goes to the file at the middle depth, so neither the first level nor the
  // deepest one gives the right answer by chance.
  fs::last_write_time(root / "sub" / "b.txt", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{1700000000s}));
  fs::last_write_time(root / "a.txt", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{1600000000s}));
  fs::last_write_time(root / "sub" / "deeper" / "c.txt",
                      fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{1500000000s}));

  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto count = count_folder_files(root, [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); });
  ASSERT_TRUE(count);
  EXPECT_EQ(count->total, 3u);
  EXPECT_EQ(count->skipped, 12u);  // 10 below node_modules, desktop.ini, ~$draft.docx
  EXPECT_TRUE(count->has_change);
  // The left-out files were written just now and are newer than this, so the result also shows
  // that they do not set the change time.
  EXPECT_EQ(count->last_change_unix, 1700000000);
  // Three files are too few for a step on the way, so only the closing call is made.
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 3}}));
}

TEST(CountFolderFilesTest, OnlyASkippedFolderAndProgressSteps) {
  TempDir temp;
  for (int i = 0; i < 10; ++i) write_file(temp / "only" / "node_modules" / ("f" + std::to_string(i)), "x");
  // An empty progress function is allowed.
  auto only = count_folder_files(temp / "only", nullptr);
  ASSERT_TRUE(only);
  EXPECT_EQ(only->total, 0u);
  EXPECT_EQ(only->skipped, 10u);
  // The skipped files have times, but without a counted file there is no change to tell of.
  EXPECT_FALSE(only->has_change);

  for (int i = 0; i < 1000; ++i) write_file(temp / "many" / ("f" + std::to_string(i) + ".txt"), "x");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto many = count_folder_files(temp / "many", [&](std::uint64_t d, std::uint64_t t) { calls.emplace_back(d, t); });
  ASSERT_TRUE(many);
  // While files are being found, done stays 0 and the total grows in steps of 500; then done grows
  // in steps of 200. The closing call repeats 1000 of 1000, so a listener must accept the same
  // pair twice.
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                       {0, 500}, {0, 1000}, {200, 1000}, {400, 1000}, {600, 1000}, {800, 1000}, {1000, 1000}, {1000, 1000}}));

  EXPECT_FALSE(count_folder_files(temp / "missing", nullptr));

  write_file(temp / "old" / "1969.txt", "x");
  // A time 100 seconds before 1970 gives no change time, but the file still counts in the total.
  fs::last_write_time(temp / "old" / "1969.txt", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{-100s}));
  auto old = count_folder_files(temp / "old", nullptr);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->total, 1u);
  EXPECT_FALSE(old->has_change);
}

}  // namespace
}  // namespace tavlin::service
