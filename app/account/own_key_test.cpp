/*
 * Exercises the own-key feature against a scripted fake server: the text of each view, setting a
 * key up, the status read from the account's key list, and the signing of unsigned records. The
 * fixture signs the app in with a made-up credential and removes the test's key before and after
 * each test. The signing tests first call set_up, then script the key list to contain the returned
 * id, and judge the outcome by the requests the fake server recorded. Each call gets
 * service_name(), so the tests work on their own stored key.
 */
#include "app/account/own_key.h"

#include <gtest/gtest.h>

#include "app/testing/account_harness_test.h"
#include <unistd.h>

#include "core/service/own_key.h"
#include "core/service/own_key_check_test.h"
#include "core/service/own_key_remote.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using testing::FakeReply;

// Its own entry, so tests running at once do not share a key.
const std::string& service_name() {
  // The process id keeps parallel runs apart, and the static makes set-up, test and clean-up in
  // one process use the same name.
  static const std::string name = "tavlin-test-own-key-" + std::to_string(::getpid());
  return name;
}

// Always 64 characters with the number at the end, so hash_of(12) is 62 times 'a' and then "12".
// Distinct numbers give distinct hashes.
std::string hash_of(int i) {
  std::string digits = std::to_string(i);
  return std::string(64 - digits.size(), 'a') + digits;
}

// Covers from up to, but not including, from + count. A count of 0 gives an empty list, which the
// paging test uses as its last page.
json records(int from, int count) {
  json list = json::array();
  for (int i = from; i < from + count; ++i) list.push_back({{"recordId", "r" + std::to_string(i)}, {"recordHash", hash_of(i)}});
  return {{"records", list}};
}

struct OwnKeyTest : test::AccountFixture {
  // Deletes first as well as last, because a run that was cut short skips the destructor and could
  // leave a key under a process id that is used again.
  OwnKeyTest() {
    (void)service::delete_own_key(service_name());
    *state->install_credential.lock() = "cred";
  }
  ~OwnKeyTest() override { (void)service::delete_own_key(service_name()); }
  // Sets a key up and returns its id.
  std::string set_up() {
    // The callback stands in for opening the browser: it notes the address and reports success.
    // Tests read opened to see which page a set-up led to.
    EXPECT_TRUE(own_key_setup(*state, [&](const std::string& url) {
      opened.push_back(url);
      return std::expected<void, std::string>();
    }, service_name()));
    auto document = service::load_own_key(service_name());
    // The first dereference takes the result of the load, the second the document itself. A load
    // can succeed and still hold no key, as SignedOutSetsNothingUp checks.
    auto pair = service::OwnKeyPair::from_pkcs8(**document);
    return service::own_key_id(service::public_key_record(*pair));
  }
  service::ServiceClient client() { return service::build_http_client(fake.base_url()); }
  std::vector<std::string> opened;
};

TEST(OwnKeyView, TheSixViews) {
  const auto line = [](bool in, OwnKeyStatus s, std::uint64_t n) {
    return own_key_view_for(in, s, n)["line"].get<std::string>();
  };
  // Being signed out wins over the other two arguments, here a certified key with 5 signatures.
  // The comparison is on the text, so the order of the fields is pinned too.
  EXPECT_EQ(page_json_text(own_key_view_for(false, OwnKeyStatus::Certified, 5)),
            R"({"state":"signedOut","title":"Sign your stamps as you","line":"Sign in to this computer first.",)"
            R"("button":null})");
  EXPECT_EQ(own_key_view_for(true, OwnKeyStatus::NoKey, 0)["button"], "Set up");
  EXPECT_EQ(own_key_view_for(true, OwnKeyStatus::NotCertified, 0)["button"], "Open the page again");
  EXPECT_EQ(own_key_view_for(true, OwnKeyStatus::Unavailable, 0)["state"], "unavailable");
  EXPECT_EQ(own_key_view_for(true, OwnKeyStatus::Offline, 0)["state"], "offline");
  const std::string ready = "Your stamps from this computer carry your own signature as well as Tavlin's time stamp.";
  // A total of 0 leaves the count sentence out altogether.
  EXPECT_EQ(line(true, OwnKeyStatus::Certified, 0), ready);
  EXPECT_EQ(line(true, OwnKeyStatus::Certified, 1250), ready + " 1250 signed so far.");
  // A leading plus is accepted. Twenty nines exceed the 64-bit maximum and read as 0, not as the
  // largest value, the same as text that is no number.
  EXPECT_EQ(parse_signed_total("+12"), 12u);
  EXPECT_EQ(parse_signed_total("99999999999999999999"), 0u);
  EXPECT_EQ(parse_signed_total("x"), 0u);
}

TEST_F(OwnKeyTest, SignedOutSetsNothingUp) {
  *state->install_credential.lock() = std::nullopt;
  EXPECT_EQ(own_key_setup(*state, [](const std::string&) { return std::expected<void, std::string>(); }, service_name())
                .error(),
            "Sign in to this computer first.");
  // Only one dereference: the load itself must succeed and find nothing, which shows that the
  // refusal came before a key was stored.
  EXPECT_FALSE(*service::load_own_key(service_name()));
  EXPECT_EQ((*own_key_view(*state, service_name()))["state"], "signedOut");
}

TEST_F(OwnKeyTest, StatusByTheAccountsKeys) {
  EXPECT_EQ(own_key_status(client(), "cred", service_name()), OwnKeyStatus::NoKey);
  const std::string id = set_up();
  // A second set-up must reuse the stored key and not replace it: equal addresses show this, and
  // id stays valid for the cases below.
  set_up();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], opened[1]);
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The server may list keys as plain ids or as objects with a keyId. Ids are compared with case,
  // so the upper-case copy does not certify the key, and a 404 means the feature is unavailable,
  // not that the key is missing.
  const struct {
    FakeReply reply;
    OwnKeyStatus status;
  } cases[] = {
      {FakeReply::json(200, {{"keys", {id}}}), OwnKeyStatus::Certified},
      {FakeReply::json(200, {{"keys", {{{"keyId", id}}}}}), OwnKeyStatus::Certified},
      {FakeReply::json(200, {{"keys", {upper}}}), OwnKeyStatus::NotCertified},
      {FakeReply::json(404, {{"message", "no"}}), OwnKeyStatus::Unavailable},
  };
  for (const auto& c : cases) {
    fake.script("GET", std::string(service::kOwnKeyPath), c.reply);
    EXPECT_EQ(own_key_status(client(), "cred", service_name()), c.status) << c.reply.body;
  }
  // Nothing is expected to listen on port 1, so the connection fails and no HTTP status arrives,
  // which is what separates Offline from Unavailable.
  EXPECT_EQ(own_key_status(service::build_http_client("http://127.0.0.1:1"), "cred", service_name()),
            OwnKeyStatus::Offline);
}

TEST_F(OwnKeyTest, SignsPagesInChunksOnceAMinute) {
  const std::string id = set_up();
  fake.script("GET", std::string(service::kOwnKeyPath), FakeReply::json(200, {{"keys", {id}}}));
  // Two full pages and an empty one: the step keeps fetching until a page has no records, hence
  // three GET requests for 1000 records.
  fake.script_sequence("GET", std::string(service::kOwnKeyUnsignedPath),
                       {FakeReply::json(200, records(0, 500)), FakeReply::json(200, records(500, 500)),
                        FakeReply::json(200, records(0, 0))});
  // Accepts whatever was sent plus one id that was not. Counting that extra id in each of the six
  // replies would give 1006 in place of 1000.
  fake.on("POST", std::string(service::kOwnKeySignPath), [](const testing::FakeRequest& r) {
    json accepted = json::array();
    const json body = r.json();
    for (const auto& sig : body["sigs"]) accepted.push_back(sig["recordId"]);
    accepted.push_back("r999999");  // not of this chunk
    return FakeReply::json(200, {{"accepted", accepted}});
  });
  SigningGate gate("gate");
  const auto t0 = std::chrono::steady_clock::now();
  own_key_signing_step(*state, client(), gate, t0, service_name());
  std::vector<std::size_t> sizes;
  for (const auto& r : fake.requests_to("POST", std::string(service::kOwnKeySignPath))) sizes.push_back(r.json()["sigs"].size());
  // At most 200 signatures go into one request, and a page's remainder is not filled up from the
  // next page: 500 splits into 200, 200 and 100, twice.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 100, 200, 200, 100}));
  EXPECT_EQ(fake.requests_to("GET", std::string(service::kOwnKeyUnsignedPath)).size(), 3u);
  EXPECT_EQ(read_signed_total(*state), 1000u);
  const auto sig = fake.requests_to("POST", std::string(service::kOwnKeySignPath))[0].json()["sigs"][0];
  EXPECT_EQ(sig["recordId"], "r0");
  const auto raw = base64url_decode(sig["sig"].get<std::string>());
  // Must stop the test here, since the copy below writes into an array of fixed size.
  ASSERT_TRUE(raw && raw->size() == 64u);
  service::OwnSignature fixed{};
  std::copy(raw->begin(), raw->end(), fixed.begin());
  auto document = service::load_own_key(service_name());
  const auto record = service::public_key_record(*service::OwnKeyPair::from_pkcs8(**document));
  // The signed text is a fixed prefix followed by the record's hash; the record id is not part of
  // it.
  EXPECT_TRUE(service::test::verifies(record, "tavlin-owner-sig-v1:record:" + hash_of(0), fixed));

  // The gate remembers the step made at t0. At 59 seconds nothing is fetched, at exactly 60 the
  // next round starts, and the total is unchanged by it.
  own_key_signing_step(*state, client(), gate, t0 + std::chrono::seconds(59), service_name());
  EXPECT_EQ(fake.requests_to("GET", std::string(service::kOwnKeyUnsignedPath)).size(), 3u);
  own_key_signing_step(*state, client(), gate, t0 + std::chrono::seconds(60), service_name());
  EXPECT_EQ(fake.requests_to("GET", std::string(service::kOwnKeyUnsignedPath)).size(), 4u);
  EXPECT_EQ(read_signed_total(*state), 1000u);
}

TEST_F(OwnKeyTest, OnlyTheChunksOwnIdsCount) {
  const std::string id = set_up();
  fake.script("GET", std::string(service::kOwnKeyPath), FakeReply::json(200, {{"keys", {id}}}));
  json list = records(0, 2);
  // Of the four records three are to be sent. The hash with 63 characters is too short and is left
  // out, while the upper-case one with blanks around it still counts as a hash.
  list["records"].push_back({{"recordId", "bad"}, {"recordHash", std::string(63, 'a')}});
  list["records"].push_back({{"recordId", "upper"}, {"recordHash", "  " + std::string(64, 'A') + " "}});
  fake.script("GET", std::string(service::kOwnKeyUnsignedPath), FakeReply::json(200, list));
  fake.script("POST", std::string(service::kOwnKeySignPath), FakeReply::json(200, {{"accepted", {"r0", "other"}}}));
  // The reply names "r0" and "other", but only "r0" was in the request, so the result is 1.
  EXPECT_EQ(sign_unsigned_records(client(), "cred", service_name()), 1u);
  const auto sent = fake.requests_to("POST", std::string(service::kOwnKeySignPath));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json()["sigs"].size(), 3u);
  EXPECT_EQ(sent[0].json()["keyId"], id);
}

}  // namespace
}  // namespace tavlin::app
