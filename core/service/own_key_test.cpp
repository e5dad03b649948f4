#include "core/service/own_key.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/random.h"
#include "core/service/credentials.h"
#include "core/service/own_key_check_test.h"

namespace tavlin::service {
namespace {

const PublicKeyRecord kRecord{"P-256", "EC", "f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU",
                              "x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0"};

using test::verifies;

TEST(OwnKeyTest, ANewKeySignsWhatItsPublicRecordVerifies) {
  Bytes document = new_own_key_document();
  EXPECT_EQ(document.size(), 138u);
  EXPECT_EQ(base64_encode(document).size(), 184u);
  auto pair = OwnKeyPair::from_pkcs8(document);
  ASSERT_TRUE(pair) << pair.error().text();
  PublicKeyRecord record = public_key_record(*pair);
  EXPECT_EQ(record.crv, "P-256");
  EXPECT_EQ(record.kty, "EC");
  EXPECT_EQ(record.x.size(), 43u);
  EXPECT_EQ(record.y.size(), 43u);
  EXPECT_EQ(own_key_id(record).size(), 64u);

  auto message = owner_sig_message(std::string(64, 'a'));
  ASSERT_TRUE(message);
  auto signature = pair->sign(*message);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(verifies(record, *message, *signature));
  EXPECT_FALSE(verifies(record, *message + "x", *signature));
  EXPECT_EQ(encode_signature(*signature).size(), 86u);

  // The same document parsed again is the same key.
  auto again = OwnKeyPair::from_pkcs8(document);
  ASSERT_TRUE(again);
  EXPECT_EQ(public_key_record(*again), record);
}

TEST(OwnKeyTest, DocumentsThatAreNotAP256KeyAreDamaged) {
  Bytes document = new_own_key_document();
  Bytes cut(document.begin(), document.end() - 1);
  Bytes longer = document;
  longer.push_back(0);
  const Bytes garbage = {1, 2, 3, 4};
  for (const Bytes& bad : {cut, longer, garbage, Bytes{}}) {
    auto pair = OwnKeyPair::from_pkcs8(bad);
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().kind, OwnKeyErrorKind::Damaged);
  }
}

TEST(OwnKeyTest, APrivateHalfThatDoesNotMatchItsPublicHalfIsDamaged) {
  Bytes document = new_own_key_document();
  // The private scalar follows "02 01 01 04 20" (version 1, a 32-byte octet string).
  const Bytes marker = {0x02, 0x01, 0x01, 0x04, 0x20};
  auto at = std::search(document.begin(), document.end(), marker.begin(), marker.end());
  ASSERT_NE(at, document.end());
  *(at + static_cast<std::ptrdiff_t>(marker.size()) + 7) ^= 0x10;
  auto pair = OwnKeyPair::from_pkcs8(document);
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().kind, OwnKeyErrorKind::Damaged);
}

TEST(OwnKeyTest, ThumbprintKeyIdAndPageLink) {
  EXPECT_EQ(thumbprint_text(kRecord),
            R"({"crv":"P-256","kty":"EC","x":"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU","y":"x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0"})");
  EXPECT_EQ(own_key_id(kRecord), "a0a232c2f194a53553cb1310ddbc0821e414b9d7ebfc290b323084d7d1020fe5");
  const std::string encoded =
      "eyJjcnYiOiJQLTI1NiIsImt0eSI6IkVDIiwieCI6ImY4M09KM0QyeEYxQmc4dnViOXRMZTFnSE16Vjc2ZThUdXM5dVBIdlJWRVUiLCJ5Ijoi"
      "eF9GRXpSdTltMzZITE5fdHVlNjU5TE5wWFc2cEN5U3Rpa1lqS0lXSTVhMCJ9";
  EXPECT_EQ(own_key_page_url("https://tavlin.example//", kRecord),
            "https://tavlin.example/files/?act=own-key&key=" + encoded);
  EXPECT_EQ(own_key_page_url("https://tavlin.example", kRecord),
            "https://tavlin.example/files/?act=own-key&key=" + encoded);
}

TEST(OwnKeyTest, OwnerSignatureMessageTakesOnlyStampHashes) {
  const std::string hash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string expected = "tavlin-owner-sig-v1:record:" + hash;
  EXPECT_EQ(expected.size(), 91u);
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& good : {hash, upper, "  " + hash + "\n", "\u3000" + hash}) {
    auto message = owner_sig_message(good);
    ASSERT_TRUE(message) << good;
    EXPECT_EQ(*message, expected);
  }
  std::string with_g = hash;
  with_g[10] = 'g';
  for (const std::string& bad : {with_g, hash.substr(1), hash + "0", std::string(), "é" + hash.substr(2)}) {
    auto message = owner_sig_message(bad);
    ASSERT_FALSE(message) << bad;
    EXPECT_EQ(message.error().kind, OwnKeyErrorKind::NotAStampHash);
    EXPECT_EQ(message.error().text(), "that is not a stamp hash");
  }
}

TEST(OwnKeyTest, ErrorTexts) {
  EXPECT_EQ((OwnKeyError{OwnKeyErrorKind::Store, "locked"}).text(), "own key store: locked");
  EXPECT_EQ((OwnKeyError{OwnKeyErrorKind::Damaged, {}}).text(), "the key kept on this computer is damaged");
  EXPECT_EQ((OwnKeyError{OwnKeyErrorKind::NoKey, {}}).text(), "there is no key on this computer yet");
}

// Against the suite's private Secret Service, under a service name of the test's own.
class StoredOwnKeyTest : public ::testing::Test {
 protected:
  void TearDown() override { (void)delete_own_stamp_key(service); }
  std::string service = "tavlin-test-" + uuid_v4();
};

TEST_F(StoredOwnKeyTest, AStoredKeyLoadsBackAndParses) {
  auto none = load_own_key(service);
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_FALSE(none->has_value());

  Bytes document = new_own_key_document();
  ASSERT_TRUE(store_own_key(service, document));
  auto stored = read_own_stamp_key(service);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, base64_encode(document));
  auto loaded = load_own_key(service);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, document);
  EXPECT_TRUE(OwnKeyPair::from_pkcs8(**loaded));

  ASSERT_TRUE(delete_own_key(service));
  EXPECT_TRUE(delete_own_key(service));
  loaded = load_own_key(service);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
}

TEST_F(StoredOwnKeyTest, StoredTextIsTrimmedAndMustBeCanonicalBase64) {
  Bytes document = new_own_key_document();
  ASSERT_TRUE(write_own_stamp_key(service, base64_encode(document) + "\r\n"));
  auto loaded = load_own_key(service);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, document);

  for (const char* damaged : {"abc", "QR==", "ab=c", "not base64!"}) {
    ASSERT_TRUE(write_own_stamp_key(service, damaged));
    auto bad = load_own_key(service);
    ASSERT_FALSE(bad) << damaged;
    EXPECT_EQ(bad.error().kind, OwnKeyErrorKind::Damaged) << damaged;
    EXPECT_EQ(read_own_stamp_key(service).value(), std::optional<std::string>(damaged));  // left as it is
  }

  // Valid base64 of something that is no key loads, and only the parse calls it damaged.
  ASSERT_TRUE(write_own_stamp_key(service, base64_encode(Bytes{1, 2, 3})));
  auto bytes = load_own_key(service);
  ASSERT_TRUE(bytes && *bytes);
  EXPECT_EQ(OwnKeyPair::from_pkcs8(**bytes).error().kind, OwnKeyErrorKind::Damaged);
}

}  // namespace
}  // namespace tavlin::service
