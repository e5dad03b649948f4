/*
 * Drives the fake over real HTTP on the loopback address and compares the status codes that come
 * back with what the web's own accessors report. One test scripts faults and then demands another
 * credential; the other takes an upload in parts up to a refused completion and then reads the
 * change feed. The fixture builds a new service, web and client for each test, so no rooms, faults
 * or cursors carry over.
 */
#include "testing/fake_service/fake_sync_routes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/sha256.h"

namespace tavlin::testing {
namespace {

using Json = nlohmann::json;

class FakeSyncWebTest : public ::testing::Test {
 protected:
  // GET drops the body, and anything that is neither GET nor PUT goes out as POST. The credential
  // is always "c", which the 401 check relies on.
  httplib::Result call(const std::string& method, const std::string& rest, const std::string& body = "") {
    httplib::Headers headers{{"Authorization", "Bearer c"}};
    const std::string path = std::string(kFakeSyncPrefix) + rest;
    if (method == "GET") return client.Get(path, headers);
    if (method == "PUT") return client.Put(path, headers, body, "application/octet-stream");
    return client.Post(path, headers, body, "application/json");
  }

  // Members are built in this order, and both the web and the client need the running service, the
  // client for its port.
  FakeService fake;
  FakeSyncWeb web{fake};
  httplib::Client client{"127.0.0.1", fake.port()};
};

TEST_F(FakeSyncWebTest, FaultsAnswerInPlaceOfTheRouteAfterTheRequestsTheyLetPass) {
  const std::string room = web.rooms().front().room_id;
  // With one skipped and one faulted, the first POST passes, the second gets 503 and the third
  // passes again. The refused "b" leaves nothing behind, so two folders exist at the end, not
  // three.
  web.fault("POST", "/folders", FakeReply::json(503, {}), 1, 1);
  web.fault_after_handling("POST", "/folders/*/files", FakeReply::json(500, {}));
  EXPECT_EQ(call("POST", "/folders", Json{{"label", "a"}, {"parentId", room}}.dump())->status, 200);
  EXPECT_EQ(call("POST", "/folders", Json{{"label", "b"}, {"parentId", room}}.dump())->status, 503);
  EXPECT_EQ(call("POST", "/folders", Json{{"label", "b"}, {"parentId", room}}.dump())->status, 200);
  EXPECT_EQ(web.folders().size(), 2u);

  const Json file{{"title", "t"}, {"contentType", "text/plain"}, {"bytesBase64", "aGk="}};
  // The client is told 500, yet the file is there, because this fault answers after the work is
  // done.
  EXPECT_EQ(call("POST", "/folders/" + room + "/files", file.dump())->status, 500);
  EXPECT_EQ(web.file_at({"My files"}, "t")->content(), "hi");

  web.require_credential("other");
  EXPECT_EQ(call("GET", "/rooms")->status, 401);
}

TEST_F(FakeSyncWebTest, UploadsCheckTheirPartsAndTheFeedItsCursor) {
  const std::string room = web.rooms().front().room_id;
  web.set_part_size(4);
  const std::string bytes = "0123456789";
  // Ten bytes in parts of four make three parts, the last of 10 - 2 * 4 = 2 bytes. The declared
  // fingerprint belongs to other content, so completion must fail even with every part present.
  const auto upload = web.open_upload(room, "u.bin", bytes.size(), sha256_hex(std::string_view("different")));
  const std::string at = "/uploads/" + upload.upload_id;
  EXPECT_EQ(upload.part_count, 3u);
  EXPECT_EQ(call("PUT", at + "/parts/3", "89x")->status, 400);
  EXPECT_EQ(call("PUT", at + "/parts/4", "")->status, 400);
  EXPECT_EQ(call("PUT", at + "/parts/3", "89")->status, 200);
  // Parts 1 and 2 are still missing here, hence 409; once all three are in, the wrong fingerprint
  // gives 422 instead.
  EXPECT_EQ(call("POST", at + "/complete", "{}")->status, 409);
  EXPECT_EQ(Json::parse(call("GET", at)->body)["partsReceived"], Json::array({3}));
  EXPECT_EQ(call("PUT", at + "/parts/1", "0123")->status, 200);
  EXPECT_EQ(call("PUT", at + "/parts/2", "4567")->status, 200);
  EXPECT_EQ(call("POST", at + "/complete", "{}")->status, 422);
  EXPECT_EQ(web.upload(upload.upload_id)->parts.at(2), "4567");
  // The two refused PUTs, the overlong part 3 and the nonexistent part 4, are not recorded.
  EXPECT_EQ(web.upload(upload.upload_id)->part_puts, (std::vector<std::uint64_t>{3, 1, 2}));

  web.add_file(room, "a", "a");
  EXPECT_EQ(call("GET", "/sync/changes?cursor=x")->status, 400);
  EXPECT_EQ(call("GET", "/sync/changes?cursor=9")->status, 400);
  const Json page = Json::parse(call("GET", "/sync/changes?cursor=")->body);
  EXPECT_EQ(page["cursor"], web.feed_end());
  EXPECT_EQ(page["changes"][0]["folders"][0]["path"], Json::array({"My files"}));
}

}  // namespace
}  // namespace tavlin::testing
