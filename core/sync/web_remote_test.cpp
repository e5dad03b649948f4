/*
 * Drives `WebRemote` through real service calls against a fake web and checks both what comes back
 * and which requests were sent. The fixture ties one fake service, one fake web on top of it, a
 * log in a temporary folder and one signed-in remote together; tests that need a different
 * credential, address or empty memory build their own remote. Request counts matter as much as
 * results, because the remote remembers folder ids and refused rooms and must not ask for them
 * twice. The reply readers are tested directly with parsed JSON, without a service.
 */
#include "core/sync/web_remote.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/temp_dir.h"
#include "testing/unserved_port.h"

namespace tavlin::sync {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tavlin::testing::FakeReply;
using tavlin::testing::FakeService;
using tavlin::testing::FakeSyncWeb;
using tavlin::testing::TempDir;
using Json = nlohmann::json;

// A string rather than a view, so that routes can be appended to it with `+`.
const std::string kPrefix(kSyncPrefix);
using Names = std::vector<std::string>;

std::string message_of(const RemoteError& error) { return error.text(); }

// Looks at the alternative held in `kind`, not at the text, since errors of different kinds may
// carry any message the web sent.
template <class Kind>
bool is(const RemoteError& error) {
  return std::holds_alternative<Kind>(error.kind);
}

class WebRemoteTest : public ::testing::Test {
 protected:
  // The fixed credential `cred-1` is what the authorization header check expects. The limiter
  // stays the one `web_remote_new` gives, so nothing is paced unless a test sets another.
  std::unique_ptr<WebRemote> make_remote() {
    return with_log(web_remote_new(service::build_http_client(fake.base_url()),
                                   [] { return std::optional<std::string>("cred-1"); }),
                    log);
  }

  // Counts only what came in since the last `clear_requests`, so a test clears first when it wants
  // the cost of a single call.
  std::size_t count(std::string_view method, std::string_view route) const {
    return fake.requests_to(method, kPrefix + std::string(route)).size();
  }

  // A log that was never written reads as empty text instead of failing. The `error_code` overload
  // keeps `exists` from throwing.
  std::string log_text() const {
    std::error_code ec;
    if (!std::filesystem::exists(dir / "sync.log", ec)) return "";
    return tavlin::testing::read_file(dir / "sync.log");
  }

  // Members are initialized in this order and destroyed in reverse, and later ones depend on
  // earlier ones: `web` binds to `fake`, `log` opens inside `dir`, and `make_remote` uses both
  // `fake` and `log`. With `remote` above `log`, it would read a pointer that is not yet
  // constructed.
  FakeService fake;
  FakeSyncWeb web{fake};
  TempDir dir;
  std::shared_ptr<SyncLog> log = sync_log_open(dir.path());
  std::unique_ptr<WebRemote> remote = make_remote();
};

// The default room is first in the fake's list because it was there before Work was added. After
// the requests are cleared, the same answer with no traffic shows that the empty path is
// remembered too.
TEST_F(WebRemoteTest, EmptySegmentsGiveTheDefaultRoomThenComeFromMemory) {
  web.add_room("Work");
  const std::string mine = web.rooms().front().room_id;
  EXPECT_EQ(remote->web_ensure_folder({}), mine);
  fake.clear_requests();
  EXPECT_EQ(remote->web_ensure_folder({}), mine);
  EXPECT_TRUE(fake.requests().empty());
}

// Work is found in the rooms listing, so no room is ensured and only `a` and `b` cost a POST each.
// A repeat of the path costs nothing.
TEST_F(WebRemoteTest, AFirstLevelFolderIsTheRoomOfItsNameAndDeeperOnesAreMadeOnce) {
  const std::string work = web.add_room("Work");
  auto made = remote->web_ensure_folder({"Work", "a", "b"});
  ASSERT_TRUE(made);
  EXPECT_EQ(web.folder_at({"Work", "a", "b"}), *made);
  EXPECT_EQ(count("POST", "/rooms/ensure"), 0u);
  EXPECT_EQ(count("POST", "/folders"), 2u);
  // The first folder request is for `a` with the room as its parent: folders are made from the top
  // down, since each one needs its parent's id.
  const auto first = fake.requests_to("POST", kPrefix + "/folders").front().json();
  EXPECT_EQ(first, (Json{{"label", "a"}, {"parentId", work}}));

  fake.clear_requests();
  EXPECT_EQ(remote->web_ensure_folder({"Work", "a", "b"}), *made);
  EXPECT_TRUE(fake.requests().empty());
  // Only the missing folder is asked for below the deepest known one.
  ASSERT_TRUE(remote->web_ensure_folder({"Work", "a", "c"}));
  EXPECT_EQ(count("POST", "/folders"), 1u);
  EXPECT_EQ(fake.requests_to("POST", kPrefix + "/folders").front().json()["parentId"], web.folder_at({"Work", "a"}));
}

// The listing holds no room called Projects, so the remote asks for one by label before it makes
// `x` inside it.
TEST_F(WebRemoteTest, AFolderWithoutARoomAsksTheWebForOne) {
  ASSERT_TRUE(remote->web_ensure_folder({"Projects", "x"}));
  EXPECT_EQ(count("POST", "/rooms/ensure"), 1u);
  EXPECT_EQ(fake.requests_to("POST", kPrefix + "/rooms/ensure").front().json(), (Json{{"label", "Projects"}}));
  EXPECT_TRUE(web.folder_at({"Projects", "x"}));
}

// A reserved first-level name does not ask the web for a room. It becomes an ordinary folder in
// the default room, which gives the path My files / My files here.
TEST_F(WebRemoteTest, ReservedNamesBecomeFoldersOfTheDefaultRoom) {
  web.add_room("Work");
  ASSERT_TRUE(remote->web_ensure_folder({"My files"}));
  EXPECT_TRUE(web.folder_at({"My files", "My files"}));

  FakeService other;
  FakeSyncWeb::Options options;
  // Without a room labelled as the default, the first one listed takes its place, so the folder
  // lands in Work. The odd spelling `just ADDED` shows that letter case does not matter for
  // reserved names.
  options.default_room = false;
  FakeSyncWeb only_work(other, options);
  only_work.add_room("Work");
  auto remote2 = web_remote_new(service::build_http_client(other.base_url()), [] { return std::optional<std::string>("c"); });
  ASSERT_TRUE(remote2->web_ensure_folder({"just ADDED", "x"}));
  EXPECT_TRUE(only_work.folder_at({"Work", "just ADDED", "x"}));
  EXPECT_TRUE(other.requests_to("POST", kPrefix + "/rooms/ensure").empty());

  // A reserved name is only kept from claiming a new room. When the web already lists a room with
  // that label, that room is used. The new remote starts with an empty memory, so it reads the
  // changed listing.
  const std::string just_added = only_work.add_room("Just added");
  auto remote3 = web_remote_new(service::build_http_client(other.base_url()), [] { return std::optional<std::string>("c"); });
  EXPECT_EQ(remote3->web_ensure_folder({"Just added"}), just_added);
}

// The first path meets the 403 and falls back to a Photos folder in the default room. The second
// path shares only its first level, yet no further ensure request goes out, because the refusal is
// remembered by room name.
TEST_F(WebRemoteTest, ARefusedRoomIsAskedOnceAndItsFilesGoIntoTheDefaultRoom) {
  web.refuse_room("Photos", 403, "Your plan holds 3 rooms.");
  ASSERT_TRUE(remote->web_ensure_folder({"Photos", "a"}));
  EXPECT_TRUE(web.folder_at({"My files", "Photos", "a"}));
  ASSERT_TRUE(remote->web_ensure_folder({"Photos", "b"}));
  EXPECT_TRUE(web.folder_at({"My files", "Photos", "b"}));
  EXPECT_EQ(count("POST", "/rooms/ensure"), 1u);
  EXPECT_THAT(log_text(), HasSubstr("room: Photos was not made (403): Your plan holds 3 rooms.\n"));
  const std::string notice =
      "Tavlin could not make a room named Photos, so its files went into My files / Photos. Your plan holds 3 rooms.";
  // Reading the notice does not use it up: the second call returns the same text.
  EXPECT_EQ(remote->web_take_notice(), notice);
  EXPECT_EQ(remote->web_take_notice(), notice);
}

TEST_F(WebRemoteTest, RoomRepliesMapToErrors) {
  EXPECT_EQ(remote->web_take_notice(), std::nullopt);
  // The 503 comes back as trouble with the fixed sentence; its own message, "down", is not shown.
  // Neither this failure nor the 401 below counts as a refusal, so the third call for the same
  // name still reaches the web.
  fake.script("POST", kPrefix + "/rooms/ensure", FakeReply::json(503, {{"message", "down"}}));
  auto failed = remote->web_ensure_folder({"A"});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(is<RemoteError::ServiceTrouble>(failed.error()));
  EXPECT_EQ(message_of(failed.error()), "Tavlin had a problem. It will try again.");
  fake.script("POST", kPrefix + "/rooms/ensure", FakeReply::json(401, {}));
  EXPECT_TRUE(is<RemoteError::SignInEnded>(remote->web_ensure_folder({"A"}).error()));
  // A refusal without a message reads as the plain fallback.
  fake.script("POST", kPrefix + "/rooms/ensure", FakeReply::empty(409));
  ASSERT_TRUE(remote->web_ensure_folder({"A"}));
  EXPECT_THAT(*remote->web_take_notice(), HasSubstr("My files / A. Tavlin did not allow it."));
}

// 429 and 408 are 4xx replies, but they say "not now" rather than "no", so they must not be
// remembered as refusals as the 403 is. Otherwise one busy moment would send a room's files into
// the default room for the remote's whole life.
TEST_F(WebRemoteTest, ABusyOrUnreachableRoomCallIsTriedAgainNotRemembered) {
  const std::vector<FakeReply> busy = {FakeReply::json(429, {{"message", "slow down"}}),
                                       FakeReply::json(408, {{"message", "too slow"}}),
                                       FakeReply::json(502, {}), FakeReply::text(200, "{}").cut_after(0)};
  for (std::size_t i = 0; i < busy.size(); ++i) {
    // Each reply gets a room name of its own, so nothing learned in one round can help the next.
    // The fault answers one call, and the second attempt then makes the real room.
    const std::string room = "Room" + std::to_string(i);
    web.fault("POST", "/rooms/ensure", busy[i]);
    EXPECT_FALSE(remote->web_ensure_folder({room, "a"})) << room;
    ASSERT_TRUE(remote->web_ensure_folder({room, "a"})) << room;
    EXPECT_TRUE(web.folder_at({room, "a"})) << room;
    EXPECT_FALSE(web.folder_at({"My files", room, "a"})) << room;
  }
  EXPECT_EQ(remote->web_take_notice(), std::nullopt);
}

// Two limits apply. The whole path may have 21 names, room included, and at most 20 folders may
// lie below the room that really holds them.
TEST_F(WebRemoteTest, TheDepthLimitHoldsBelowTheRoomAndOverall) {
  web.add_room("Deep");
  Names names{"Deep"};
  for (int i = 1; i <= 20; ++i) names.push_back("d" + std::to_string(i));
  ASSERT_EQ(names.size(), 21u);
  ASSERT_TRUE(remote->web_ensure_folder(names));

  fake.clear_requests();
  // Now 22 names. The length is checked before anything else, so the path is refused without a
  // single request.
  names.push_back("one-more");
  EXPECT_TRUE(is<RemoteError::TooDeep>(remote->web_ensure_folder(names).error()));
  EXPECT_TRUE(fake.requests().empty());

  // This path has 21 names and passes the first limit. Once the room is refused, Shallow itself
  // becomes a folder of the default room, which makes 21 folders below it, one too many. The check
  // comes before any folder is made, so no half-built path is left behind, but the refusal is
  // still reported.
  web.refuse_room("Shallow", 403, "No.");
  Names refused{"Shallow"};
  for (int i = 1; i <= 20; ++i) refused.push_back("s" + std::to_string(i));
  EXPECT_TRUE(is<RemoteError::TooDeep>(remote->web_ensure_folder(refused).error()));
  EXPECT_THAT(*remote->web_take_notice(), HasSubstr("room named Shallow"));
  EXPECT_FALSE(web.folder_at({"My files", "Shallow"}));
}

TEST_F(WebRemoteTest, NoRoomAndUnnamedFoldersAreRefused) {
  // An empty listing leaves no default room to fall back on, which is a decline. That outcome is
  // not remembered: the next call reads the listing again and finds `r1`.
  fake.script("GET", kPrefix + "/rooms", FakeReply::json(200, {{"rooms", Json::array()}}));
  auto none = remote->web_ensure_folder({"x"});
  EXPECT_TRUE(is<RemoteError::Declined>(none.error()));
  EXPECT_EQ(message_of(none.error()), "There is no room to put this in yet.");

  fake.script("GET", kPrefix + "/rooms", FakeReply::json(200, {{"rooms", {{{"label", "My files"}, {"roomId", "r1"}}}}}));
  // The folder id is a number here, and only a text id counts as naming the folder.
  fake.script("POST", kPrefix + "/folders", FakeReply::json(200, {{"folder", {{"folderId", 7}}}}));
  auto unnamed = remote->web_ensure_folder({"My files"});
  EXPECT_EQ(message_of(unnamed.error()), "Tavlin did not name the folder.");
  EXPECT_TRUE(is<RemoteError::ServiceTrouble>(unnamed.error()));
}

TEST_F(WebRemoteTest, TheFeedIsReadPageByPageFromTheCursor) {
  // Two files and one new version make three changes, so a page size of 2 gives a full page with
  // more to come and a last page with one change.
  web.set_feed_page_size(2);
  const std::string work = web.add_room("Work");
  const std::string sub = web.add_folder(work, "Sub");
  const std::string a = web.add_file(sub, "a.txt", "alpha");
  web.add_file(work, "b.txt", "bravo");
  web.add_version(a, "alpha two");

  auto first = remote->web_list_changes("");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->changes.size(), 2u);
  EXPECT_TRUE(first->has_more);
  const WebChange& change = first->changes[0];
  EXPECT_EQ(change.entity_id, a);
  EXPECT_EQ(change.title, "a.txt");
  EXPECT_EQ(change.sha256, sha256_hex(std::string_view("alpha")));
  EXPECT_EQ(change.size, 5u);
  EXPECT_EQ(change.version, 1u);
  EXPECT_FALSE(change.trashed);
  // A place carries the folder's id and its full path, with the room's name first.
  EXPECT_THAT(change.places, ElementsAre(WebPlace{sub, {"Work", "Sub"}}));

  auto second = remote->web_list_changes(first->cursor);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->changes.size(), 1u);
  EXPECT_EQ(second->changes[0].version, 2u);
  EXPECT_FALSE(second->has_more);
  EXPECT_EQ(second->cursor, web.feed_end());
  EXPECT_EQ(fake.requests_to("GET", kPrefix + "/sync/changes").back().query, "cursor=" + first->cursor);
}

// The slash and the space must be escaped, or the cursor would not reach the web as the one value
// it was handed out as. The reply also lacks `hasMore`, which reads as the last page.
TEST_F(WebRemoteTest, TheCursorIsSentAsOneEncodedSegment) {
  fake.script("GET", kPrefix + "/sync/changes",
              FakeReply::json(200, {{"changes", Json::array()}, {"cursor", "next"}}));
  auto page = remote->web_list_changes("a/b c");
  ASSERT_TRUE(page);
  EXPECT_EQ(fake.requests().back().query, "cursor=a%2Fb%20c");
  EXPECT_FALSE(page->has_more);
  EXPECT_EQ(fake.requests().back().header("authorization"), "Bearer cred-1");
}

// A change needs only a text id; other members fall back. In `e1` the number in the path is
// skipped, and the folders lacking an id or a path are dropped. A missing title becomes "Untitled"
// but an empty one stays empty. A negative size reads as 0, and the versions -1 and 4294967297,
// which is 2^32 + 1 and too big for 32 bits, both read as 1.
TEST(ReadChangePage, ReadsMembersLenientlyAndRefusesPagesItCannotRead) {
  auto page = read_change_page(Json::parse(R"({"cursor":"c","hasMore":true,"changes":[
      {"entityId":"e1","folders":[{"folderId":"f1","path":["A",3,"B"]},{"path":["x"]},{"folderId":"f2"}]},
      {"entityId":"e2","title":"","version":-1,"size":-5,"sha256":7,"trashed":"yes"},
      {"entityId":"e3","title":"t","version":4294967297,"size":12,"sha256":"ab","trashed":true}]})"));
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->has_more);
  ASSERT_EQ(page->changes.size(), 3u);
  EXPECT_EQ(page->changes[0], (WebChange{{WebPlace{"f1", {"A", "B"}}}, "e1", "Untitled", std::nullopt, 0, 1, false}));
  EXPECT_EQ(page->changes[1], (WebChange{{}, "e2", "", std::nullopt, 0, 1, false}));
  EXPECT_EQ(page->changes[2], (WebChange{{}, "e3", "t", "ab", 12, 1, true}));

  // Here the fallbacks end: no cursor, no list of changes, or one change without a text id, and
  // the whole page is refused.
  for (const char* bad : {R"({"cursor":"c"})", R"({"cursor":"c","changes":{}})",
                          R"({"cursor":"c","changes":[{"entityId":5}]})", R"({"changes":[]})", R"([1])"}) {
    auto refused = read_change_page(Json::parse(bad));
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(message_of(refused.error()), "Tavlin sent a change list this app does not understand.") << bad;
    EXPECT_TRUE(is<RemoteError::ServiceTrouble>(refused.error()));
  }
}

// The `file` object wins whenever it is present. Its `currentVersion` of 4 beats the outer 9, and
// when its id is a number the outer id `b` is not used instead. A version that is missing,
// negative or not a number reads as 0, unlike in the change feed, where it reads as 1.
TEST(ReadFileReply, TakesTheFileFromEitherPlace) {
  struct Case {
    const char* reply;
    std::optional<WebFile> expected;
  };
  const Case cases[] = {
      {R"({"file":{"entityId":"a","version":3}})", WebFile{"a", 3}},
      {R"({"file":{"entityId":"a","currentVersion":4},"version":9})", WebFile{"a", 4}},
      {R"({"entityId":"b","version":2})", WebFile{"b", 2}},
      {R"({"file":{"entityId":"a"}})", WebFile{"a", 0}},
      {R"({"file":{"entityId":"a","version":-2}})", WebFile{"a", 0}},
      {R"({"file":{"entityId":"a","version":"3"}})", WebFile{"a", 0}},
      {R"({"file":{"entityId":1},"entityId":"b"})", std::nullopt},
      {R"({"file":{}})", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_file_reply(Json::parse(c.reply)), c.expected) << c.reply;
}

// The first room with a matching label decides, even if it has no usable id. With two rooms called
// Work, the first lacking an id, the answer is none rather than `w`. Likewise a default room whose
// id is a number is not replaced by another room. Asking for "My files" by name gives none, as
// that room is already the default.
TEST(ReadRoomListing, TakesTheDefaultRoomAndTheNamedOne) {
  struct Case {
    const char* listed;
    std::optional<std::string_view> name;
    std::optional<std::string> default_id;
    std::optional<std::string> named_id;
  };
  const Case cases[] = {
      {R"({"rooms":[{"label":"Work","roomId":"w"},{"label":"My files","roomId":"m"}]})", "Work", "m", "w"},
      {R"({"rooms":[{"label":"Work","roomId":"w"},{"label":"Home","roomId":"h"}]})", "Home", "w", "h"},
      {R"({"rooms":[{"label":"My files","roomId":"m"}]})", "My files", "m", std::nullopt},
      {R"({"rooms":[{"label":"My files","roomId":"m"},{"label":"Work"},{"label":"Work","roomId":"w"}]})", "Work", "m",
       std::nullopt},
      {R"({"rooms":[{"label":"My files","roomId":"m"},{"label":"Work","roomId":"w"}]})", std::nullopt, "m", std::nullopt},
      {R"({"rooms":[{"label":"My files","roomId":5},{"label":"Work","roomId":"w"}]})", "Work", std::nullopt, "w"},
      {R"({"rooms":[]})", "Work", std::nullopt, std::nullopt},
      {R"({"rooms":{"label":"My files","roomId":"m"}})", std::nullopt, std::nullopt, std::nullopt},
      {R"([1])", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const ListedRooms rooms = read_room_listing(Json::parse(c.listed), c.name);
    EXPECT_EQ(rooms.default_id, c.default_id) << c.listed;
    EXPECT_EQ(rooms.named_id, c.named_id) << c.listed;
  }
}

// Placing sends a fingerprint and a size but no bytes, so the local path can name a file that was
// never created. The target folder is resolved first, which makes the room Other on the way.
TEST_F(WebRemoteTest, PlacingByFingerprintAsksTheFolderOfTheSegments) {
  const std::string work = web.add_room("Work");
  web.add_file(work, "a.bin", "same bytes");
  UploadRequest request{dir / "unused", {"Other"}, "a.bin", sha256_hex(std::string_view("same bytes")), 10, {}};
  auto placed = remote->web_place(request);
  ASSERT_TRUE(placed);
  ASSERT_TRUE(placed->has_value());
  auto copy = web.file_at({"Other"}, "a.bin");
  ASSERT_TRUE(copy);
  EXPECT_EQ(**placed, (WebFile{copy->entity_id, 1}));
  EXPECT_EQ(copy->content(), "same bytes");
  const std::string folder = *web.folder_at({"Other"});
  // The request keeps the bare hex digest; the `sha256:` prefix is added for the wire.
  EXPECT_EQ(fake.requests_to("POST", kPrefix + "/folders/" + folder + "/place").front().json(),
            (Json{{"sha256", "sha256:" + request.sha256}, {"size", 10}}));

  // With the size off by one the web has no match. That is a successful result holding nothing,
  // not an error, so callers must check both layers. A 200 reply that names no file reads the same
  // way further down.
  request.size = 11;
  auto not_placed = remote->web_place(request);
  ASSERT_TRUE(not_placed);
  EXPECT_FALSE(not_placed->has_value());

  fake.script("POST", kPrefix + "/folders/" + folder + "/place", FakeReply::json(401, {}));
  EXPECT_TRUE(is<RemoteError::SignInEnded>(remote->web_place(request).error()));
  fake.script("POST", kPrefix + "/folders/" + folder + "/place", FakeReply::json(200, {{"ok", true}}));
  auto unnamed = remote->web_place(request);
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(unnamed->has_value());
}

// Every call that returns a result looks for the credential before it touches the web or the local
// file, which does not exist here. The notice is only read from memory, so it needs no sign-in.
TEST_F(WebRemoteTest, WithoutACredentialNothingIsAsked) {
  auto signed_out = web_remote_new(service::build_http_client(fake.base_url()), [] { return std::optional<std::string>(); });
  const UploadRequest request{dir / "f", {}, "f", std::string(64, 'a'), 1, {}};
  std::vector<RemoteError> errors;
  errors.push_back(signed_out->web_list_changes("").error());
  errors.push_back(signed_out->web_download("e", 1, dir / "out").error());
  errors.push_back(signed_out->web_upload(request, {}).error());
  errors.push_back(signed_out->web_upload_with_progress(request, {}, {}).error());
  errors.push_back(signed_out->web_place(request).error());
  errors.push_back(signed_out->web_ensure_folder({}).error());
  errors.push_back(signed_out->web_trash("e").error());
  errors.push_back(signed_out->web_rename("e", "t").error());
  errors.push_back(signed_out->web_move("e", {}, {"x"}).error());
  for (const auto& error : errors) EXPECT_TRUE(is<RemoteError::SignInEnded>(error)) << error.text();
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(signed_out->web_take_notice(), std::nullopt);
}

// Covers the general mapping, as used by the change list. 401 and 413 have kinds of their own and
// lose the web's message, the other 4xx replies shown become declines with the message, and the
// 5xx ones become trouble.
TEST_F(WebRemoteTest, FailedCallsMapToTheErrorsUsersSee) {
  struct Case {
    FakeReply reply;
    std::string expected;
  };
  // The status is 200, but the body breaks off after 3 bytes. A reply that did not arrive whole
  // counts as not reaching the web.
  auto cut = FakeReply::text(200, "{\"changes\":[]}").cut_after(3);
  const Case cases[] = {
      {FakeReply::json(401, {{"message", "expired"}}), "SignInEnded"},
      {FakeReply::json(413, {{"message", "big"}}), "TooBig"},
      {FakeReply::json(403, {{"message", "Not yours"}}), "Declined:Not yours"},
      {FakeReply::text(404, "  gone \n"), "Declined:gone"},
      {FakeReply::json(500, {{"message", "Disk full"}}), "ServiceTrouble:Disk full"},
      {FakeReply::empty(502), "ServiceTrouble:Tavlin had a problem. It will try again."},
      {FakeReply::text(200, "not json"), "Declined:"},
      {cut, "Unreachable"},
  };
  for (const auto& c : cases) {
    fake.script("GET", kPrefix + "/sync/changes", c.reply);
    auto result = remote->web_list_changes("");
    ASSERT_FALSE(result) << c.expected;
    const RemoteError& e = result.error();
    // Flattens kind and message into one string, so that the table can state both in a single
    // column.
    std::string seen = std::visit(
        [](const auto& kind) -> std::string {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, RemoteError::Unreachable>) return "Unreachable";
          if constexpr (std::is_same_v<K, RemoteError::SignInEnded>) return "SignInEnded";
          if constexpr (std::is_same_v<K, RemoteError::TooBig>) return "TooBig";
          if constexpr (std::is_same_v<K, RemoteError::TooDeep>) return "TooDeep";
          if constexpr (std::is_same_v<K, RemoteError::Declined>) return "Declined:" + kind.message;
          if constexpr (std::is_same_v<K, RemoteError::ServiceTrouble>) return "ServiceTrouble:" + kind.message;
        },
        e.kind);
    // For a body that is not JSON only the kind is pinned down; the message may be worded freely.
    if (c.expected == "Declined:") {
      EXPECT_THAT(seen, ::testing::StartsWith("Declined:"));
    } else {
      EXPECT_EQ(seen, c.expected);
    }
  }
  const testing::UnservedPort unserved;
  auto offline =
      web_remote_new(service::build_http_client(unserved.base_url()), [] { return std::optional<std::string>("c"); });
  EXPECT_TRUE(is<RemoteError::Unreachable>(offline->web_list_changes("").error()));
}

TEST_F(WebRemoteTest, TrashRenameAndMoveChangeTheWebFile) {
  const std::string work = web.add_room("Work");
  const std::string inbox = web.add_folder(work, "Inbox");
  const std::string id = web.add_file(inbox, "a.txt", "a");

  ASSERT_TRUE(remote->web_rename(id, "b.txt"));
  EXPECT_EQ(web.file(id)->title, "b.txt");
  // The folder Done does not exist yet: the move resolves both paths to ids first, and that makes
  // the target. The web is told the source folder as well as the target.
  ASSERT_TRUE(remote->web_move(id, {"Work", "Inbox"}, {"Work", "Done"}));
  EXPECT_EQ(web.file(id)->folder_id, *web.folder_at({"Work", "Done"}));
  EXPECT_EQ(fake.requests_to("POST", kPrefix + "/files/" + id + "/move").front().json(),
            (Json{{"fromFolderId", inbox}, {"toFolderId", *web.folder_at({"Work", "Done"})}}));
  ASSERT_TRUE(remote->web_trash(id));
  EXPECT_TRUE(web.file(id)->trashed);
  EXPECT_EQ(fake.requests_to("POST", kPrefix + "/files/" + id + "/withdraw").front().body, "{}");
  // The web no longer knowing the file counts as trashed.
  EXPECT_TRUE(remote->web_trash("file-404"));

  // The file now sits in Done, so naming Inbox as its source is refused by the web. Renaming an
  // unknown file is an error too, while trashing one succeeds, since there the wanted state
  // already holds.
  auto moved_wrongly = remote->web_move(id, {"Work", "Inbox"}, {"Work"});
  EXPECT_EQ(message_of(moved_wrongly.error()), "The file is not in that folder.");
  EXPECT_EQ(message_of(remote->web_rename("nope", "x").error()), "No such file.");
}

// Left as they are, dots in a path can be resolved away as dot segments: `/files/../withdraw`
// would become `/withdraw`, a different route. Written as `%2E` they stay an id.
TEST_F(WebRemoteTest, DotIdsStayInTheirPathSegment) {
  fake.script("POST", kPrefix + "/files/%2E%2E/withdraw", FakeReply::json(409, {{"message", "Not yours"}}));
  auto trashed = remote->web_trash("..");
  ASSERT_FALSE(trashed);
  EXPECT_EQ(message_of(trashed.error()), "Not yours");
  EXPECT_EQ(count("POST", "/files/%2E%2E/withdraw"), 1u);

  fake.script("POST", kPrefix + "/files/%2E/rename", FakeReply::json(200, {}));
  ASSERT_TRUE(remote->web_rename(".", "b.txt"));
  EXPECT_EQ(count("POST", "/files/%2E/rename"), 1u);
}

// These three calls map failures differently from the change list: even a 500 or 503 is a decline,
// so the user sees an answer to the action. An empty `message` is kept as it is, while a reply
// without one, including plain text such as "taken", gives the call's own fallback sentence.
TEST_F(WebRemoteTest, RefusedTrashRenameAndMoveAreDeclinesEvenFromA500) {
  struct Case {
    std::string route;
    FakeReply reply;
    std::function<RemoteResult<void>()> call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/files/e/withdraw", FakeReply::json(500, {{"message", "Trash is full"}}), [&] { return remote->web_trash("e"); },
       "Trash is full"},
      {"/files/e/withdraw", FakeReply::empty(500), [&] { return remote->web_trash("e"); },
       "Tavlin could not move this to Trash."},
      {"/files/e/withdraw", FakeReply::json(403, {{"message", ""}}), [&] { return remote->web_trash("e"); }, ""},
      {"/files/e/rename", FakeReply::text(409, "taken"), [&] { return remote->web_rename("e", "t"); },
       "Tavlin could not rename this file."},
      {"/files/e/rename", FakeReply::json(503, {{"message", "later"}}), [&] { return remote->web_rename("e", "t"); },
       "later"},
      {"/files/e/move", FakeReply::empty(400), [&] { return remote->web_move("e", {}, {}); },
       "Tavlin could not move this file."},
  };
  for (const auto& c : cases) {
    fake.script("POST", kPrefix + c.route, c.reply);
    auto result = c.call();
    ASSERT_FALSE(result) << c.route;
    EXPECT_TRUE(is<RemoteError::Declined>(result.error())) << c.route;
    EXPECT_EQ(message_of(result.error()), c.expected) << c.route;
  }
  // Ended sign-in and a broken connection keep their own kinds even here, and are not folded into
  // a decline.
  fake.script("POST", kPrefix + "/files/e/rename", FakeReply::json(401, {}));
  EXPECT_TRUE(is<RemoteError::SignInEnded>(remote->web_rename("e", "t").error()));
  fake.script("POST", kPrefix + "/files/e/rename", FakeReply::text(200, "x").cut_after(0));
  EXPECT_TRUE(is<RemoteError::Unreachable>(remote->web_rename("e", "t").error()));
}

TEST_F(WebRemoteTest, DownloadsWriteTheVersionPacedOnTheDownloadLane) {
  const std::string id = web.add_file(web.rooms().front().room_id, "a.bin", std::string(20000, 'x'));
  web.add_version(id, "second");
  // The clock stands still and the sleep does nothing, so the pacing can be read off the lane as
  // plain arithmetic without the test waiting.
  std::uint64_t now = 0;
  auto limiter = limiter_with([&now] { return now; }, [](std::chrono::nanoseconds) {});
  // The second rate is the download one. 8 kilobits per second is 8 bits per millisecond, so each
  // byte books 1 ms of the lane.
  set_rates(*limiter, 0, 8);
  remote->set_limiter(limiter);

  ASSERT_TRUE(remote->web_download(id, 1, dir / "v1"));
  EXPECT_EQ(tavlin::testing::read_file(dir / "v1"), std::string(20000, 'x'));
  // 20,000 bytes at 8 kilobits per second take 20,000 ms of the lane, whatever the pieces.
  EXPECT_EQ(limiter->download.next_free_ms.copy(), 20000u);
  // The two directions are booked separately: a download must leave the upload lane untouched.
  EXPECT_EQ(limiter->upload.next_free_ms.copy(), 0u);
  ASSERT_TRUE(remote->web_download(id, 2, dir / "v2"));
  EXPECT_EQ(tavlin::testing::read_file(dir / "v2"), "second");
  EXPECT_EQ(fake.requests().back().query, "version=2");

  // A refused download must not leave a file at the target, where it could pass for the real
  // content.
  auto missing = remote->web_download(id, 9, dir / "v9");
  EXPECT_EQ(message_of(missing.error()), "No such version.");
  EXPECT_FALSE(std::filesystem::exists(dir / "v9"));
}

}  // namespace
}  // namespace tavlin::sync
