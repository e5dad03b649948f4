/*
 * Drives the proof routes over real HTTP and checks both the replies and what FakeProofs kept. The
 * first test walks one set of fingerprints through batch, status and retire with a credential; the
 * second covers proving on receipt and a gate that turns a batch away.
 */
#include "testing/fake_service/fake_proofs.h"

#include <gtest/gtest.h>

#include <httplib.h>

namespace tavlin::testing {
namespace {

using nlohmann::json;

// Leaves *status at 0 and returns null when no reply came at all. A reply that is not JSON gives a
// discarded value instead of throwing, so the caller's expectations report it.
json post(FakeService& fake, const char* route, const json& body, const std::string& credential, int* status) {
  httplib::Client client("127.0.0.1", fake.port());
  httplib::Headers headers{{"Authorization", "Bearer " + credential}};
  auto reply = client.Post(route, headers, body.dump(), "application/json");
  *status = reply ? reply->status : 0;
  return reply ? json::parse(reply->body, nullptr, false) : json();
}

TEST(FakeProofs, BatchStatusAndRetireKeepWhatTheyGet) {
  FakeService fake;
  FakeProofs proofs(fake, {.credential = "key"});
  proofs.refuse("bad", "no");
  proofs.registered_by_other("theirs");
  int status = 0;
  const json records = {{{"sha256", "good"}, {"deviceLocalFileId", "v1"}},
                        {{"sha256", "bad"}, {"deviceLocalFileId", "v2"}},
                        {{"sha256", "theirs"}, {"deviceLocalFileId", "v3"}}};
  json reply = post(fake, kProofBatchRoute, {{"fingerprints", records}}, "key", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["total"], 3);
  // "good" and "theirs" count as queued; the refused "bad" does not, so 2 of 3.
  EXPECT_EQ(reply["queued"], 2);
  EXPECT_EQ(reply["namesKept"], true);
  // Compares the whole item, so an extra field on a refused record would fail here.
  EXPECT_EQ(reply["items"][1], (json{{"deviceLocalFileId", "v2"}, {"ok", false}, {"error", "no"}}));
  EXPECT_EQ(reply["items"][2]["alreadyRegisteredByOther"], true);
  EXPECT_EQ(proofs.records().size(), 3u);

  const std::string id = proofs.prove("good");
  proofs.set_status("bad", "not_queued");
  reply = post(fake, kProofStatusRoute, {{"sha256", {"good", "bad", "other"}}}, "key", &status);
  EXPECT_EQ(reply["statuses"]["good"]["recordId"], id);
  EXPECT_EQ(reply["statuses"]["bad"]["status"], "not_queued");
  // "other" was in no batch and had no status set, which gives the default answer.
  EXPECT_EQ(reply["statuses"]["other"]["status"], "pending");

  post(fake, kProofRetireRoute, {{"files", {{{"fileKey", "f1"}, {"gone", "2026-03-08T14:05:09Z"}}}}}, "key", &status);
  EXPECT_EQ(proofs.retired().size(), 1u);
  // The credential is checked before the body, so this well-formed request still gets 401.
  post(fake, kProofRetireRoute, {{"files", json::array()}}, "wrong", &status);
  EXPECT_EQ(status, 401);
}

TEST(FakeProofs, ProvesOnReceiptAndLetsAGateAnswerABatch) {
  FakeService fake;
  FakeProofs::Options options;
  options.prove_on_receipt = true;
  FakeProofs proofs(fake, options);
  proofs.set_batch_gate([](const std::vector<json>& records) -> std::optional<FakeReply> {
    if (records.size() > 1) return FakeReply::json(413, {{"message", "too large"}});
    return std::nullopt;
  });
  int status = 0;
  post(fake, kProofBatchRoute, {{"fingerprints", {{{"sha256", "a"}}, {{"sha256", "b"}}}}}, "", &status);
  // Two records exceed the gate's limit of one, and its reply leaves nothing kept.
  EXPECT_EQ(status, 413);
  EXPECT_TRUE(proofs.records().empty());
  // One record passes the gate (nullopt) and is proven while the batch is handled, without a call
  // to prove().
  post(fake, kProofBatchRoute, {{"fingerprints", {{{"sha256", "a"}}}}}, "", &status);
  const json reply = post(fake, kProofStatusRoute, {{"sha256", {"a"}}}, "", &status);
  EXPECT_EQ(reply["statuses"]["a"]["status"], "proven");
}

}  // namespace
}  // namespace tavlin::testing
