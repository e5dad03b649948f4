#include "core/service/proof_records.h"

#include <gtest/gtest.h>

#include "testing/fake_service/fake_service.h"

namespace tavlin::service {
namespace {

using testing::FakeReply;
using testing::FakeService;

constexpr std::string_view kBatch = "/api/orvik-files/proofs/batch";
constexpr std::string_view kStatus = "/api/orvik-files/proofs/status";
constexpr std::string_view kRetire = "/api/orvik-files/proofs/retire";
const std::string kSha(64, 'a');

ProofRecord bare_record() {
  ProofRecord record;
  record.sha256 = kSha;
  record.size = 12;
  record.modified_time = "2023-11-14T22:13:20Z";
  record.device_local_file_id = "v-1";
  return record;
}

TEST(ProofRecordJson, WritesMembersInOrderAndLeavesOutAbsentOnes) {
  EXPECT_EQ(compact_json(proof_record_json(bare_record())),
            R"({"sha256":")" + kSha + R"(","size":12,"modifiedTime":"2023-11-14T22:13:20Z","deviceLocalFileId":"v-1"})");

  ProofRecord full = bare_record();
  full.created_time = "2023-01-01T00:00:00Z";
  full.file_key = "f-1";
  full.name = "photos\\2024/cat.jpg";
  full.folder_label = "My data /   / Photos";
  full.previous_sha256 = std::string(64, 'b');
  EXPECT_EQ(compact_json(proof_record_json(full)),
            R"({"sha256":")" + kSha +
                R"(","size":12,"modifiedTime":"2023-11-14T22:13:20Z","createdTime":"2023-01-01T00:00:00Z",)"
                R"("deviceLocalFileId":"v-1","fileKey":"f-1","name":"cat.jpg","folderLabel":"My data / Photos",)"
                R"("previousSha256":")" +
                std::string(64, 'b') + R"("})");

  full.name = std::string(300, 'n');
  EXPECT_EQ(proof_record_json(full)["name"], std::string(255, 'n'));
}

TEST(DecodeBatchResponse, IsStrictAboutRequiredMembersAndRanges) {
  const auto minimal = decode_batch_response(nlohmann::json::parse(R"({"total":2,"queued":1,"extra":[1]})"));
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->total, 2u);
  EXPECT_EQ(minimal->queued, 1u);
  EXPECT_TRUE(minimal->items.empty());
  EXPECT_FALSE(minimal->names_kept);

  const auto full = decode_batch_response(nlohmann::json::parse(
      R"({"total":4294967295,"queued":0,"namesKept":true,"items":[)"
      R"({"deviceLocalFileId":"x","ok":false,"error":null},)"
      R"({"deviceLocalFileId":"y","ok":false,"error":"bad size","alreadyRegisteredByOther":true}]})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->total, 4294967295u);
  EXPECT_TRUE(full->names_kept);
  ASSERT_EQ(full->items.size(), 2u);
  EXPECT_EQ(full->items[0].error, std::nullopt);
  EXPECT_FALSE(full->items[0].already_registered_by_other);
  EXPECT_EQ(full->items[1].error, "bad size");
  EXPECT_TRUE(full->items[1].already_registered_by_other);

  for (const char* bad : {
           R"({"total":-1,"queued":0})",
           R"({"total":4294967296,"queued":0})",
           R"({"total":1.5,"queued":0})",
           R"({"total":"1","queued":0})",
           R"({"queued":0})",
           R"({"total":1,"queued":1,"items":[{"deviceLocalFileId":"x"}]})",
           R"({"total":1,"queued":1,"items":[{"deviceLocalFileId":"x","ok":true,"error":5}]})",
           R"({"total":1,"queued":1,"items":{}})",
           R"({"total":1,"queued":1,"namesKept":"yes"})",
           R"([])",
       })
    EXPECT_FALSE(decode_batch_response(nlohmann::json::parse(bad))) << bad;
}

TEST(DecodeStatusEnvelope, NeedsStatusesAndEachStatusWord) {
  const auto empty = decode_status_envelope(nlohmann::json::parse(R"({"statuses":{}})"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->statuses.empty());

  const auto some = decode_status_envelope(nlohmann::json::parse(
      R"({"statuses":{"aa":{"status":"proven","recordId":"r1","provenOn":"2024-01-01"},"bb":{"status":"not_queued","recordId":null}}})"));
  ASSERT_TRUE(some);
  EXPECT_EQ(some->statuses.at("aa").record_id, "r1");
  EXPECT_EQ(some->statuses.at("aa").proven_on, "2024-01-01");
  EXPECT_EQ(some->statuses.at("bb").status, "not_queued");
  EXPECT_EQ(some->statuses.at("bb").record_id, std::nullopt);

  for (const char* bad : {R"({})", R"({"statuses":[]})", R"({"statuses":{"aa":{}}})",
                          R"({"statuses":{"aa":{"status":"x","provenOn":1}}})"})
    EXPECT_FALSE(decode_status_envelope(nlohmann::json::parse(bad))) << bad;
}

class ProofCallsTest : public ::testing::Test {
 protected:
  FakeService fake;
  ServiceClient client = build_http_client(fake.base_url() + "/");
};

TEST_F(ProofCallsTest, BatchPostsTheRecordsToTheBaseAsStored) {
  fake.script("POST", "/" + std::string(kBatch),
              FakeReply::json(200, {{"total", 1}, {"queued", 1}, {"items", {{{"deviceLocalFileId", "v-1"}, {"ok", true}}}}}));
  const std::vector<ProofRecord> records = {bare_record()};
  const auto reply = send_proof_batch(client, "cred", records);
  ASSERT_TRUE(reply) << reply.error().text();
  ASSERT_EQ(reply->items.size(), 1u);
  EXPECT_TRUE(reply->items[0].ok);

  const auto seen = fake.requests_to("POST", "/" + std::string(kBatch));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer cred");
  EXPECT_EQ(seen[0].header("x-orvik-files-client"), "desktop");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"fingerprints":[)" + compact_json(proof_record_json(bare_record())) + "]}");
}

TEST_F(ProofCallsTest, UndecodableSuccessIsTransportAndRefusalsKeepTheBodyAsReceived) {
  const std::string path = "/" + std::string(kBatch);
  const std::vector<ProofRecord> records = {bare_record()};
  const struct {
    FakeReply reply;
    bool transport;
    std::string message;
  } cases[] = {
      {FakeReply::json(200, {{"total", -1}, {"queued", 0}}), true, ""},
      {FakeReply::text(200, "<html>ok</html>", "text/html"), true, ""},
      {FakeReply::empty(200), true, ""},
      {FakeReply::json(200, {{"total", 1}, {"queued", 1}}).cut_after(3), true, ""},
      {FakeReply::text(503, "  busy\n"), false, "  busy\n"},
      {FakeReply::json(400, {{"message", "bad"}}), false, R"({"message":"bad"})"},
      {FakeReply::text(500, "partial body").cut_after(4), false, ""},
  };
  for (const auto& c : cases) {
    fake.script("POST", path, c.reply);
    const auto reply = send_proof_batch(client, "cred", records);
    ASSERT_FALSE(reply) << c.reply.body;
    EXPECT_EQ(reply.error().is_transport(), c.transport) << reply.error().text();
    if (!c.transport) {
      EXPECT_EQ(reply.error().status()->status, c.reply.status);
      EXPECT_EQ(reply.error().status()->message, c.message);
    }
  }
}

TEST_F(ProofCallsTest, StatusAsksForTheFingerprintsInOrder) {
  fake.script("POST", "/" + std::string(kStatus),
              FakeReply::json(200, {{"statuses", {{"bb", {{"status", "listed"}}}}}}));
  const std::vector<std::string> fingerprints = {"bb", "aa"};
  const auto reply = fetch_proof_status(client, "cred", fingerprints);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(reply->statuses.at("bb").status, "listed");
  EXPECT_EQ(fake.requests_to("POST", "/" + std::string(kStatus))[0].body, R"({"sha256":["bb","aa"]})");

  fake.script("POST", "/" + std::string(kStatus), FakeReply::json(200, {{"other", 1}}));
  const auto missing = fetch_proof_status(client, "cred", fingerprints);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_transport());
}

TEST_F(ProofCallsTest, RetireUsesTheGenericJoinAndReportsRefusalsAsCompactJson) {
  fake.script("POST", std::string(kRetire), FakeReply::empty(204));
  const std::vector<GoneFile> files = {{"f-1", "2024-01-01T00:00:00Z"}, {"f-2", "2024-01-02T00:00:00Z"}};
  ASSERT_TRUE(retire_gone_files(client, "cred", files));
  const auto seen = fake.requests_to("POST", std::string(kRetire));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body,
            R"({"files":[{"fileKey":"f-1","gone":"2024-01-01T00:00:00Z"},{"fileKey":"f-2","gone":"2024-01-02T00:00:00Z"}]})");

  fake.script("POST", std::string(kRetire), FakeReply::text(502, "<html>bad gateway</html>", "text/html"));
  const auto html = retire_gone_files(client, "cred", files);
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().text(), "server refused: 502 null");

  fake.script("POST", std::string(kRetire), FakeReply::json(409, {{"message", "no"}, {"code", 7}}));
  const auto json = retire_gone_files(client, "cred", files);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().text(), R"(server refused: 409 {"code":7,"message":"no"})");
}

TEST(ProofRecordForVersion, FillsTheRecordFromTheQueuedVersion) {
  const std::vector<index::WatchedFolder> roots = {{"k1", "/home/ann/Data", "My data", 1}};
  index::QueuedVersion version;
  version.sha256 = std::string(64, 'c');
  version.size = 42;
  version.modified_unix = 1700000000;
  version.version_id = "ver-1";
  version.path = "/home/ann/Data/Photos/2024/  cat.jpg";
  version.file_id = "file-1";
  version.previous_sha256 = std::string(64, 'd');
  version.created_unix = 0;

  const ProofRecord record = proof_record_for_version(version, roots);
  EXPECT_EQ(record.sha256, version.sha256);
  EXPECT_EQ(record.size, 42u);
  EXPECT_EQ(record.modified_time, "2023-11-14T22:13:20Z");
  EXPECT_EQ(record.created_time, "1970-01-01T00:00:00Z");
  EXPECT_EQ(record.device_local_file_id, "ver-1");
  EXPECT_EQ(record.file_key, "file-1");
  EXPECT_EQ(record.name, "cat.jpg");
  EXPECT_EQ(record.folder_label, "My data / Photos / 2024");
  EXPECT_EQ(record.previous_sha256, version.previous_sha256);

  index::QueuedVersion bare;
  bare.sha256 = version.sha256;
  bare.version_id = "ver-2";
  const ProofRecord empty = proof_record_for_version(bare, roots);
  EXPECT_EQ(empty.created_time, std::nullopt);
  EXPECT_EQ(empty.file_key, std::nullopt);
  EXPECT_EQ(empty.name, std::nullopt);
  EXPECT_EQ(empty.folder_label, std::nullopt);
  EXPECT_EQ(empty.previous_sha256, std::nullopt);
}

}  // namespace
}  // namespace tavlin::service
