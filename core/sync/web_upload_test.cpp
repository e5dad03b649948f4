/*
 * Drives WebRemote's uploads against a fake web service and checks both ends: what the caller gets
 * back and which requests went out. A test writes a file, builds a request whose size and
 * fingerprint match it, then bends one thing, such as the file, the service's replies, the resume
 * token, the limiter or the stop question. The part arithmetic and the content type are checked on
 * their own, without the service. The hooks record opened uploads and progress in the fixture, and
 * since one test often uploads several times, requests, tokens and progress are cleared between
 * runs where a later check counts them.
 */
#include "core/sync/web_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "core/service/service_client.h"
#include "core/sync/local_tree.h"
#include "core/sync/web_remote.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tavlin::testing::FakeReply;
using tavlin::testing::FakeService;
using tavlin::testing::FakeSyncWeb;
using tavlin::testing::TempDir;
using Json = nlohmann::json;

const std::string kPrefix(kSyncPrefix);
constexpr std::uint64_t kMiB = 1'048'576;

// Kind has to be one of the alternatives of RemoteError's variant, or the call does not compile.
template <class Kind>
bool is(const RemoteError& error) {
  return std::holds_alternative<Kind>(error.kind);
}

// Bytes that differ from part to part, so a part sent in the wrong place shows.
std::string content_of(std::uint64_t size, unsigned seed = 1) {
  std::string out(size, '\0');
  // The seed sets the starting state, so two seeds give different bytes of the same size, which
  // stands in for a file rewritten in place.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : out) {
    // The 32-bit arithmetic wraps on purpose, which makes this a generator modulo 2^32.
    x = x * 1664525u + 1013904223u;
    // The top byte is taken because the lowest byte of such a generator repeats every 256 steps.
    // With it, parts of whole MiB would all be equal, and a part sent under the wrong number would
    // go unnoticed.
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Member order matters here: `web` is built on `fake`, and `remote` needs the address of `fake`
// and the directory of `dir`, so those come first and are destroyed last. The hooks capture `this`
// and write into the lists declared above them.
class WebUploadTest : public ::testing::Test {
 protected:
  // Writes the bytes and describes that same content, so the request is valid until a test
  // rewrites the file. `mtime_ns` is not given; a test that wants the size and last write compared
  // sets it itself.
  UploadRequest request_for(const std::string& name, const std::string& bytes, std::vector<std::string> segments = {}) {
    const auto path = dir / name;
    tavlin::testing::write_file(path, bytes);
    return UploadRequest{path, std::move(segments), name, sha256_hex(std::string_view(bytes)), bytes.size(), {}};
  }

  // The paths of the PUT requests in the order they arrived, with retries included, cut to start
  // at "/uploads/". A PUT path without that text would make `substr` throw.
  std::vector<std::string> part_paths() const {
    std::vector<std::string> out;
    for (const auto& r : fake.requests()) {
      if (r.method == "PUT") out.push_back(r.path.substr(r.path.rfind("/uploads/")));
    }
    return out;
  }

  std::string log_text() const {
    // No log file reads as an empty log, so a check for text fails as a normal expectation and not
    // on a missing file.
    if (!std::filesystem::exists(dir / "sync.log")) return "";
    return tavlin::testing::read_file(dir / "sync.log");
  }

  std::size_t count(std::string_view method, std::string_view route) const {
    return fake.requests_to(method, kPrefix + std::string(route)).size();
  }

  FakeService fake;
  FakeSyncWeb web{fake};
  TempDir dir;
  // The credential callback returns "c" each time, so sign-in never stands in the way. The log
  // goes to the test's own directory, where `log_text` reads it.
  std::unique_ptr<WebRemote> remote =
      with_log(web_remote_new(service::build_http_client(fake.base_url()), [] { return std::optional<std::string>("c"); }),
               sync_log_open(dir.path()));
  // The token hook runs when an upload is newly opened, not when one is resumed. The length of
  // this list therefore tells how many uploads were started.
  std::vector<std::string> tokens;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  TokenHook token_hook = [this](const std::string& id) { tokens.push_back(id); };
  ProgressHook progress_hook = [this](std::uint64_t sent, std::uint64_t total) { progress.emplace_back(sent, total); };
};

TEST(UploadContentType, FollowsTheExtensionInAnyCase) {
  // The odd rows pin the edges: only the text after the last dot counts ("h.tar.gz" looks at
  // "gz"), a dot in a directory name does not count, and bytes that are not UTF-8 matter in the
  // extension only, not before the dot.
  const std::pair<const char*, const char*> cases[] = {
      {"a.JPEG", "image/jpeg"}, {"a.jpg", "image/jpeg"}, {"b.Png", "image/png"}, {"c.pdf", "application/pdf"},
      {"d.TXT", "text/plain"}, {"e.zip", "application/zip"},
      {"f.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"g.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"h.tar.gz", "application/octet-stream"}, {"noext", "application/octet-stream"},
      {"dir.png/file", "application/octet-stream"}, {"bad\xff.png", "image/png"}, {"a.p\xffng", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(upload_content_type(name), type) << name;
}

TEST(PartFigures, CoverTheSizeExactly) {
  // Three full parts hold 15,728,640 bytes, which leaves 4,271,360 for the fourth.
  EXPECT_EQ(part_length(20'000'000, 5'242'880, 4), 20'000'000u - 3 * 5'242'880u);
  // Index 4 lies beyond 10 / 4 = 2, so the answer is 0 before any offset is multiplied out; a huge
  // part number cannot overflow.
  EXPECT_EQ(part_length(10, 4, 5), 0u);
  EXPECT_TRUE(parts_cover(20'000'000, 5'242'880, 4));
  EXPECT_FALSE(parts_cover(20'000'000, 5'242'880, 3));
  EXPECT_FALSE(parts_cover(20'000'000, 5'242'880, 5));
  // A part size of 0 has to be refused before the count is computed, since the count divides by
  // it.
  EXPECT_FALSE(parts_cover(20'000'000, 0, 1));
  // 64 MiB is exactly `kLargestPartSize` and still allowed. One byte more is refused, although a
  // single part would cover the file.
  EXPECT_TRUE(parts_cover(64 * kMiB, 64 * kMiB, 1));
  EXPECT_FALSE(parts_cover(64 * kMiB, 64 * kMiB + 1, 1));
  EXPECT_EQ(bytes_sent(PartUpload{"u", 5'242'880, 4, {1, 3}}, 20'000'000), 10'485'760u);
  // Part 0 counts as part 1 and merges with the 1 in the list, part 3 holds the last 2 bytes, and
  // part 9 lies past the end: 4 + 2 + 0 = 6.
  EXPECT_EQ(bytes_sent(PartUpload{"u", 4, 3, {0, 1, 3, 9}}, 10), 6u);
}

TEST_F(WebUploadTest, AFileChangedSinceItsFingerprintSendsNoByteOfTheNewContent) {
  web.set_part_size(kMiB);
  // The two sizes take the two routes: 1000 bytes go in one request, 9 MiB is above the
  // one-request limit and goes in parts.
  for (const std::uint64_t size : {std::uint64_t{1000}, 9 * kMiB}) {
    const std::string name = "f" + std::to_string(size) + ".bin";
    UploadRequest request = request_for(name, content_of(size, 1));
    // A non-zero `mtime_ns` switches on the comparison of size and last write before each read.
    // That is what stops the first part here; the fingerprint of the whole file would be compared
    // only after the parts had gone out.
    request.mtime_ns = local_meta(request.local_path)->mtime_ns;
    // Other bytes of the same size, written a second later.
    tavlin::testing::write_file(request.local_path, content_of(size, 2));
    // The time is moved by hand because a rewrite this quick could leave the same timestamp on a
    // file system with a coarse clock.
    std::filesystem::last_write_time(request.local_path,
                                     std::filesystem::last_write_time(request.local_path) + std::chrono::seconds(1));
    fake.clear_requests();
    auto sent = remote->web_upload_with_progress(request, token_hook, progress_hook);
    ASSERT_FALSE(sent) << name;
    EXPECT_TRUE(is_file_changed(sent.error())) << name;
    EXPECT_THAT(part_paths(), ::testing::IsEmpty()) << name;
    EXPECT_EQ(count("POST", "/folders/*/files"), 0u) << name;
  }
  EXPECT_TRUE(web.files().empty());
}

TEST_F(WebUploadTest, PartsTheWebRefusesAsNotMatchingEndTheUploadAsAChangedFile) {
  web.set_part_size(kMiB);
  const std::string bytes = content_of(9 * kMiB);
  UploadRequest request = request_for("big.bin", bytes);
  const auto folder = web.rooms().front().room_id;
  // The upload is opened under the fingerprint of the file as it really is, so the client's own
  // check of the content passes. The mismatch sits only in what the web holds.
  auto open = web.open_upload(folder, "big.bin", bytes.size(), request.sha256);
  // Part 1 of other content went out under this fingerprint.
  auto client = service::build_http_client(fake.base_url());
  ASSERT_TRUE(service::put_bytes(client, "c", kPrefix + "/uploads/" + open.upload_id + "/parts/1",
                                 content_of(kMiB, 9)));
  request.resume_token = open.upload_id;
  auto sent = remote->web_upload_with_progress(request, token_hook, progress_hook);
  ASSERT_FALSE(sent);
  // The client skips part 1 as received, sends the rest and asks for completion. The changed-file
  // error can then only come from the 422 on that last request, which makes the caller drop the
  // upload instead of resuming it for ever.
  EXPECT_TRUE(is_file_changed(sent.error())) << sent.error().text();
}

TEST_F(WebUploadTest, UpTo8MiBGoesInOneRequestWithoutHooks) {
  // Exactly the limit, which still goes in one request because the comparison is `<=`.
  const std::string bytes = content_of(kLargestOneRequestUpload);
  const auto request = request_for("photo.JPG", bytes, {"Work", "2024"});
  auto sent = remote->web_upload_with_progress(request, token_hook, progress_hook);
  ASSERT_TRUE(sent) << sent.error().text();
  auto file = web.file_at({"Work", "2024"}, "photo.JPG");
  ASSERT_TRUE(file);
  EXPECT_EQ(*sent, (WebFile{file->entity_id, 1}));
  EXPECT_TRUE(file->content() == bytes);
  EXPECT_EQ(file->content_type, "image/jpeg");
  EXPECT_TRUE(tokens.empty());
  // With no rate set, `let_through` returns without reporting slices, and the one-request route
  // has no other progress call.
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(count("POST", "/folders/" + *web.folder_at({"Work", "2024"}) + "/uploads"), 0u);
}

TEST_F(WebUploadTest, OneByteMoreGoesInPartsOfTheDefaultSize) {
  const std::string bytes = content_of(kLargestOneRequestUpload + 1);
  const auto request = request_for("big.bin", bytes);
  auto sent = remote->web_upload_with_progress(request, token_hook, progress_hook);
  ASSERT_TRUE(sent) << sent.error().text();
  ASSERT_EQ(web.uploads().size(), 1u);
  const auto upload = web.uploads().front();
  EXPECT_THAT(tokens, ElementsAre(upload.upload_id));
  EXPECT_EQ(upload.parts.at(1).size(), kLargestOneRequestUpload);
  EXPECT_EQ(upload.parts.at(2), bytes.substr(kLargestOneRequestUpload));
  EXPECT_TRUE(web.file(sent->entity_id)->content() == bytes);
  // One report before the first part and one after each part. Without a cap there are none in
  // between.
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                          {0, bytes.size()}, {kLargestOneRequestUpload, bytes.size()}, {bytes.size(), bytes.size()}}));
  const auto start = fake.requests_to("POST", kPrefix + "/folders/" + web.rooms().front().room_id + "/uploads");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start.front().json(), (Json{{"title", "big.bin"},
                                        {"contentType", "application/octet-stream"},
                                        {"size", bytes.size()},
                                        {"sha256", "sha256:" + request.sha256}}));
  const auto put = fake.requests_to("PUT", kPrefix + "/uploads/" + upload.upload_id + "/parts/2");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put.front().header("content-type"), "application/octet-stream");
}

TEST_F(WebUploadTest, ACutConnectionLeavesTheUploadOpenAndTheNextTrySendsOnlyWhatIsMissing) {
  web.set_part_size(3 * kMiB);
  const std::string bytes = content_of(8 * kMiB + 100);  // parts of 3, 3, 2 MiB and 100 bytes
  auto request = request_for("movie.bin", bytes);
  // Three faults use up the `kTriesPerPart` tries of part 2, so the first upload ends as
  // unreachable and the second meets no fault.
  web.fault("PUT", "/uploads/*/parts/2", FakeReply::text(200, "{}").cut_after(0), 3);

  auto first = remote->web_upload_with_progress(request, token_hook, progress_hook);
  ASSERT_FALSE(first);
  EXPECT_TRUE(is<RemoteError::Unreachable>(first.error()));
  ASSERT_EQ(tokens.size(), 1u);
  const std::string id = tokens.front();
  EXPECT_THAT(part_paths(), ElementsAre("/uploads/" + id + "/parts/1", "/uploads/" + id + "/parts/2",
                                        "/uploads/" + id + "/parts/2", "/uploads/" + id + "/parts/2"));
  // The status is checked before the second and the third try.
  EXPECT_EQ(count("GET", "/uploads/" + id), 2u);
  for (int attempt = 1; attempt <= 3; ++attempt)
    EXPECT_THAT(log_text(), HasSubstr("part 2/3 of movie.bin failed (try " + std::to_string(attempt) + " of 3): network error: "));
  EXPECT_EQ(count("POST", "/uploads/" + id + "/complete"), 0u);

  fake.clear_requests();
  progress.clear();
  request.resume_token = id;
  auto second = remote->web_upload_with_progress(request, token_hook, progress_hook);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(tokens.size(), 1u);
  EXPECT_THAT(part_paths(), ElementsAre("/uploads/" + id + "/parts/2", "/uploads/" + id + "/parts/3"));
  // A resumed upload starts its progress from the parts the web reports, here part 1 with 3 MiB,
  // and not from 0.
  EXPECT_EQ(progress.front(), std::make_pair(3 * kMiB, bytes.size()));
  EXPECT_EQ(progress.back(), std::make_pair(bytes.size(), bytes.size()));
  const auto upload = *web.upload(id);
  // The web stored each part once; the cut tries left nothing behind.
  EXPECT_THAT(upload.part_puts, ElementsAre(1, 2, 3));
  EXPECT_TRUE(web.file(second->entity_id)->content() == bytes);
}

TEST_F(WebUploadTest, APartTheWebReportsReceivedIsNotSentAgain) {
  web.set_part_size(4 * kMiB);
  const std::string bytes = content_of(8 * kMiB + 1);
  const auto request = request_for("a.bin", bytes);
  // The web keeps part 1 but the reply is lost.
  web.fault_after_handling("PUT", "/uploads/*/parts/1", FakeReply::text(200, "{}").cut_after(0));
  auto sent = remote->web_upload(request, token_hook);
  ASSERT_TRUE(sent) << sent.error().text();
  const auto upload = web.uploads().front();
  EXPECT_THAT(upload.part_puts, ElementsAre(1, 2, 3));
  // The status is asked before the second try. It lists part 1, so `send_part` returns success
  // without another PUT.
  EXPECT_EQ(count("GET", "/uploads/" + upload.upload_id), 1u);
  EXPECT_THAT(log_text(), HasSubstr("part 1/3 of a.bin failed (try 1 of 3)"));
  EXPECT_TRUE(web.file(sent->entity_id)->content() == bytes);
}

TEST_F(WebUploadTest, APartRefusedWithAStatusEndsTheUploadAtOnce) {
  web.set_part_size(4 * kMiB);
  const auto request = request_for("a.bin", content_of(8 * kMiB + 1));
  struct Case {
    FakeReply reply;
    std::string expected;
  };
  // Each of these is an answer from the web, not a lost connection, so a repeat is not tried.
  const Case cases[] = {
      {FakeReply::json(500, {{"message", "Disk trouble"}}), "Disk trouble"},
      {FakeReply::json(413, {}), "That file is too big for Tavlin."},
      {FakeReply::json(403, {{"message", "Not yours"}}), "Not yours"},
      {FakeReply::json(401, {}), "The sign-in ended."},
  };
  for (const auto& c : cases) {
    web.fault("PUT", "/uploads/*/parts/2", c.reply);
    fake.clear_requests();
    // The request carries no resume token, so each case opens a new upload and sends part 1 again.
    auto failed = remote->web_upload(request, token_hook);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), c.expected);
    // Part 1 and the one refused try of part 2.
    EXPECT_EQ(part_paths().size(), 2u) << c.expected;
    EXPECT_EQ(count("GET", "/uploads/" + web.uploads().back().upload_id), 0u);
  }
  EXPECT_THAT(log_text(), HasSubstr("part 2/3 of a.bin failed (try 1 of 3): server refused: 500 Disk trouble\n"));
  EXPECT_THAT(log_text(), ::testing::Not(HasSubstr("(try 2 of 3)")));
}

TEST_F(WebUploadTest, AResumeTokenTheWebNoLongerHoldsForThisSizeStartsAnew) {
  web.set_part_size(4 * kMiB);
  const std::string bytes = content_of(8 * kMiB + 1);
  auto request = request_for("a.bin", bytes);
  // The open upload declares one byte more than the file has. Its parts would not fit, so
  // `resumable` passes it over.
  const auto stale = web.open_upload(web.rooms().front().room_id, "a.bin", bytes.size() + 1, request.sha256);
  request.resume_token = stale.upload_id;
  auto sent = remote->web_upload(request, token_hook);
  ASSERT_TRUE(sent) << sent.error().text();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_NE(tokens.front(), stale.upload_id);
  EXPECT_TRUE(web.upload(stale.upload_id)->parts.empty());
  // The passed-over upload is left as it was; the client does not close it.
  EXPECT_EQ(web.upload(stale.upload_id)->status, "open");

  // A status the client cannot use is no error either.
  tokens.clear();
  request.resume_token = "upload-unknown";
  ASSERT_TRUE(remote->web_upload(request, token_hook));
  EXPECT_EQ(tokens.size(), 1u);
}

TEST_F(WebUploadTest, AFileChangedBeforeOrDuringTheUploadIsNotCompleted) {
  // One request: a changed file is not sent at all.
  auto small = request_for("s.txt", "first");
  // "other" is as long as "first" and `mtime_ns` is not set, so only the fingerprint can tell them
  // apart.
  tavlin::testing::write_file(small.local_path, "other");
  auto refused = remote->web_upload(small, token_hook);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_file_changed(refused.error()));
  // One byte longer: the buffer has room for size + 1 bytes, so the read returns 6 where 5 were
  // expected.
  tavlin::testing::write_file(small.local_path, "firsts");
  EXPECT_TRUE(is_file_changed(remote->web_upload(small, token_hook).error()));
  EXPECT_EQ(count("POST", "/folders/" + web.rooms().front().room_id + "/files"), 0u);

  // In parts: the bytes change after the first part went.
  web.set_part_size(3 * kMiB);
  const std::string bytes = content_of(8 * kMiB + 1);
  auto big = request_for("b.bin", bytes);
  ProgressHook change_after_first = [&](std::uint64_t sent, std::uint64_t) {
    // This report comes after part 1, when part 2 is already in memory and part 3 is not yet read.
    // The byte at 7 MiB lies in part 3, which starts at 6 MiB, so the new content is certain to be
    // picked up.
    if (sent == 3 * kMiB) {
      std::string changed = bytes;
      changed[7 * kMiB] ^= 1;
      tavlin::testing::write_file(big.local_path, changed);
    }
  };
  auto during = remote->web_upload_with_progress(big, token_hook, change_after_first);
  ASSERT_FALSE(during);
  EXPECT_TRUE(is_file_changed(during.error()));
  // All the parts went out, since only the fingerprint of the whole file shows the change. What
  // the check prevents is the completion.
  EXPECT_EQ(web.uploads().back().parts.size(), 3u);
  EXPECT_EQ(count("POST", "/uploads/" + web.uploads().back().upload_id + "/complete"), 0u);
  EXPECT_TRUE(web.files().empty());

  // A file that shrank or grew is changed too.
  for (const std::string& now : {bytes.substr(0, 8 * kMiB), bytes + "x"}) {
    // The shorter file gives a short read of the last part. The longer one matches in every part
    // and in the fingerprint, and only the read of one byte beyond the size gives it away.
    tavlin::testing::write_file(big.local_path, now);
    auto resized = remote->web_upload(big, token_hook);
    ASSERT_FALSE(resized);
    EXPECT_TRUE(is_file_changed(resized.error())) << resized.error().text();
  }

  // A resumed upload checks the parts it does not send as well.
  tavlin::testing::write_file(big.local_path, bytes);
  // Refusing part 3 leaves an upload that holds parts 1 and 2, ready to be resumed.
  web.fault("PUT", "/uploads/*/parts/3", FakeReply::json(403, {{"message", "later"}}));
  ASSERT_FALSE(remote->web_upload(big, token_hook));
  std::string changed = bytes;
  // Byte 10 lies in part 1, which the resumed upload does not send again. The change shows only
  // because skipped parts are read and fingerprinted too.
  changed[10] ^= 1;
  tavlin::testing::write_file(big.local_path, changed);
  big.resume_token = tokens.back();
  auto resumed = remote->web_upload(big, token_hook);
  ASSERT_FALSE(resumed);
  EXPECT_TRUE(is_file_changed(resumed.error()));
  EXPECT_TRUE(web.files().empty());
}

TEST_F(WebUploadTest, PartFiguresThatDoNotAddUpAreRefused) {
  const std::string bytes = content_of(8 * kMiB + 1);
  auto request = request_for("a.bin", bytes);
  const std::string start = kPrefix + "/folders/" + web.rooms().front().room_id + "/uploads";
  struct Case {
    Json reply;
    std::string expected;
  };
  // 8 MiB + 1 byte in parts of 1 MiB takes exactly 9, so 3 and 10 are both wrong. A single part of
  // 128 MiB would cover the file but exceeds the largest part size. An `uploadId` that is a number
  // counts as absent.
  const Case cases[] = {
      {{{"uploadId", "u1"}, {"partSize", kMiB}, {"partCount", 3}}, "Tavlin asked for parts that do not add up to the file."},
      {{{"uploadId", "u1"}, {"partSize", kMiB}, {"partCount", 10}}, "Tavlin asked for parts that do not add up to the file."},
      {{{"uploadId", "u1"}, {"partSize", 128 * kMiB}, {"partCount", 1}},
       "Tavlin asked for parts that do not add up to the file."},
      {{{"partSize", kMiB}}, "Tavlin did not open the upload."},
      {{{"uploadId", 5}}, "Tavlin did not open the upload."},
  };
  for (const auto& c : cases) {
    fake.script("POST", start, FakeReply::json(200, c.reply));
    fake.clear_requests();
    auto refused = remote->web_upload(request, token_hook);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is<RemoteError::ServiceTrouble>(refused.error()));
    EXPECT_EQ(refused.error().text(), c.expected) << c.reply.dump();
    EXPECT_TRUE(part_paths().empty());
  }
  // The token hook runs only after the figures pass, so a caller never stores a token for an
  // upload that was refused.
  EXPECT_TRUE(tokens.empty());

  // Without figures the default part size serves.
  fake.script("POST", start, FakeReply::json(200, {{"uploadId", "u2"}}));
  fake.script("PUT", kPrefix + "/uploads/u2/parts/1", FakeReply::json(200, {}));
  fake.script("PUT", kPrefix + "/uploads/u2/parts/2", FakeReply::json(200, {}));
  fake.script("POST", kPrefix + "/uploads/u2/complete", FakeReply::json(200, {{"ok", true}}));
  auto unnamed = remote->web_upload(request, token_hook);
  // The completion succeeded but its reply names no file, which is reported as trouble and not as
  // success.
  EXPECT_EQ(unnamed.error().text(), "Tavlin did not name the file.");
  EXPECT_EQ(fake.requests_to("PUT", kPrefix + "/uploads/u2/parts/2").front().body_size, 1u);

  // A resumable upload with figures that do not add up is replaced by a new one.
  fake.script("GET", kPrefix + "/uploads/u3",
              FakeReply::json(200, {{"status", "open"}, {"declaredSize", bytes.size()}, {"partSize", kMiB},
                                    {"partCount", 2}, {"partsReceived", {1}}}));
  // Without a `partCount` it is computed: 9 MiB parts hold the whole file, so one PUT is enough.
  fake.script("POST", start, FakeReply::json(200, {{"uploadId", "u4"}, {"partSize", 9 * kMiB}}));
  fake.script("PUT", kPrefix + "/uploads/u4/parts/1", FakeReply::json(200, {}));
  fake.script("POST", kPrefix + "/uploads/u4/complete", FakeReply::json(200, {{"file", {{"entityId", "f"}}}}));
  request.resume_token = "u3";
  auto renewed = remote->web_upload(request, token_hook);
  ASSERT_TRUE(renewed) << renewed.error().text();
  EXPECT_EQ(*renewed, (WebFile{"f", 0}));
  // "u3" was offered as a resume token and replaced, so the hook never saw it.
  EXPECT_THAT(tokens, ElementsAre("u2", "u4"));
}

TEST_F(WebUploadTest, EachPartIsPacedOnceOnTheUploadLane) {
  web.set_part_size(4 * kMiB);
  const std::string bytes = content_of(8 * kMiB + 1);
  const auto request = request_for("a.bin", bytes);
  // The clock stands still at 0 and the wait does nothing, so `next_free_ms` is simply the sum of
  // the time reserved.
  auto limiter = limiter_with([] { return std::uint64_t{0}; }, [](std::chrono::nanoseconds) {});
  set_rates(*limiter, 80'000, 0);
  remote->set_limiter(limiter);
  // Two cut tries, then the third goes through. The pacing is done before `send_part`, so the
  // retries add nothing to the sum below.
  web.fault("PUT", "/uploads/*/parts/2", FakeReply::text(200, "{}").cut_after(0), 2);
  ASSERT_TRUE(remote->web_upload(request, token_hook));
  // 4 MiB at 80,000 kilobits per second: 419.4304 ms, so 420 ms per full part and 1 ms for the last.
  EXPECT_EQ(limiter->upload.next_free_ms.copy(), 420u + 420u + 1u);

  auto small = request_for("s.txt", "hello");
  ASSERT_TRUE(remote->web_upload(small, token_hook));
  // Five bytes take far less than a millisecond but are still charged a whole one.
  EXPECT_EQ(limiter->upload.next_free_ms.copy(), 841u + 1u);
  EXPECT_EQ(limiter->download.next_free_ms.copy(), 0u);
}

// Under a cap, progress follows the bytes the limiter let through, and a stop asked while the
// limiter holds a part back sends no more; the same token then sends only the parts still missing.
TEST_F(WebUploadTest, UnderACapProgressFollowsTheLimiterAndAStopKeepsWhatWasSent) {
  web.set_part_size(kMiB);
  const std::string bytes = content_of(9 * kMiB);
  auto request = request_for("film.bin", bytes);
  std::uint64_t now_ms = 0;
  auto limiter = limiter_with([&] { return now_ms; }, [&](std::chrono::nanoseconds wait) {
    // Waiting moves the test's clock forward, so a slow rate costs no real time.
    now_ms += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
  });
  set_rates(*limiter, 2048, 0);  // 256 KB/s: slices of 64,000 bytes
  remote->set_limiter(limiter);
  bool stop = false;
  request.stop_asked = [&] { return stop; };
  ProgressHook stop_in_part_two = [&](std::uint64_t sent, std::uint64_t total) {
    progress_hook(sent, total);
    // The first slice of part 2 reaches 1 MiB + 64,000 and stays below the mark, the second
    // reaches 1 MiB + 128,000 and sets the stop. The question is asked again before the third
    // slice, so part 2 is never sent.
    if (sent > kMiB + 100'000) stop = true;
  };

  auto first = remote->web_upload_with_progress(request, token_hook, stop_in_part_two);
  ASSERT_FALSE(first);
  EXPECT_TRUE(is_upload_stopped(first.error())) << first.error().text();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_THAT(part_paths(), ElementsAre("/uploads/" + tokens.front() + "/parts/1"));
  EXPECT_EQ(progress[1], std::make_pair(std::uint64_t{64'000}, bytes.size())) << "the first slice, not the first part";
  // The numbers are unsigned, so a report that went backwards would wrap to a huge difference and
  // fail here too.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i].first - progress[i - 1].first, 64'000u);
  EXPECT_EQ(count("POST", "/uploads/" + tokens.front() + "/complete"), 0u);

  // The request's stop question refers to this variable, so clearing it is enough to use the same
  // request again.
  stop = false;
  fake.clear_requests();
  progress.clear();
  request.resume_token = tokens.front();
  auto second = remote->web_upload_with_progress(request, token_hook, progress_hook);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(tokens.size(), 1u);
  const auto resumed = part_paths();
  ASSERT_EQ(resumed.size(), 8u);
  EXPECT_EQ(resumed.front(), "/uploads/" + tokens.front() + "/parts/2");
  EXPECT_TRUE(web.file(second->entity_id)->content() == bytes);
  EXPECT_EQ(progress.front(), std::make_pair(kMiB, bytes.size()));
  EXPECT_EQ(progress.back(), std::make_pair(bytes.size(), bytes.size()));
}

TEST_F(WebUploadTest, AStopAskedBeforeASmallFileSendsNothing) {
  auto request = request_for("note.txt", "hello");
  // No cap is set here: the stop question is asked once even when there are no slices to wait for.
  request.stop_asked = [] { return true; };
  auto sent = remote->web_upload_with_progress(request, token_hook, progress_hook);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(is_upload_stopped(sent.error()));
  EXPECT_EQ(count("POST", "/folders/*/files"), 0u);
}

TEST_F(WebUploadTest, UnreadableFilesAndFolderFailuresEndTheUploadBeforeAnyByte) {
  UploadRequest missing{dir / "missing.bin", {}, "missing.bin", std::string(64, '0'), 5, {}};
  auto unreadable = remote->web_upload(missing, token_hook);
  EXPECT_EQ(unreadable.error().text(), "That file could not be read. Is it open in another app?");
  // The size in the request alone chooses the route, so a missing file can be tried on both. In
  // parts, the upload is opened on the web before the file is, and the failure comes before the
  // first part.
  missing.size = 9 * kMiB;
  EXPECT_EQ(remote->web_upload(missing, token_hook).error().text(),
            "That file could not be read. Is it open in another app?");

  std::vector<std::string> deep(22, "d");
  auto request = request_for("x.txt", "x", deep);
  fake.clear_requests();
  EXPECT_TRUE(is<RemoteError::TooDeep>(remote->web_upload(request, token_hook).error()));
  // The depth is judged before anything is asked of the web, so no folder is created on the way to
  // the refusal.
  EXPECT_TRUE(fake.requests().empty());

  fake.script("POST", kPrefix + "/folders/" + web.rooms().front().room_id + "/files", FakeReply::json(200, {{"file", {}}}));
  EXPECT_EQ(remote->web_upload(request_for("y.txt", "y"), token_hook).error().text(), "Tavlin did not name the file.");
  fake.script("POST", kPrefix + "/folders/" + web.rooms().front().room_id + "/files", FakeReply::json(413, {}));
  EXPECT_TRUE(is<RemoteError::TooBig>(remote->web_upload(request_for("y.txt", "y"), token_hook).error()));
}

}  // namespace
}  // namespace tavlin::sync
