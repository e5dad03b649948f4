/*
 * Checks the encodings against fixed texts in both directions, along with malformed input that
 * must be refused. The SHA-256 digests and percent decoding are tested here too.
 */
#include "base/encoding.h"

#include <gtest/gtest.h>

#include "base/sha256.h"

namespace tavlin {
namespace {

TEST(Encoding, HexRoundTripsAndRefusesBadDigits) {
  Bytes bytes{0x00, 0xab, 0xff};
  EXPECT_EQ(to_hex(bytes), "00abff");
  EXPECT_EQ(from_hex("00ABff"), bytes);
  EXPECT_FALSE(from_hex("abc"));
  EXPECT_FALSE(from_hex("zz"));
}

TEST(Encoding, Base64FormsMatchKnownTexts) {
  struct Case {
    const char* raw;
    const char* standard;
    // The lengths 0 to 3 cover each amount of padding, and the bytes fb ff produce both characters
    // in which the two alphabets differ.
    const char* url;
  } cases[] = {{"", "", ""}, {"f", "Zg==", "Zg"}, {"fo", "Zm8=", "Zm8"}, {"foo", "Zm9v", "Zm9v"}, {"\xfb\xff", "+/8=", "-_8"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(as_bytes(c.raw)), c.standard);
    EXPECT_EQ(base64url_encode(as_bytes(c.raw)), c.url);
    auto raw = as_bytes(c.raw);
    EXPECT_EQ(base64_decode(c.standard), Bytes(raw.begin(), raw.end()));
    EXPECT_EQ(base64url_decode(c.url), Bytes(raw.begin(), raw.end()));
  }
  // Refused for its length of three; the cases below have valid lengths and fail on later checks.
  EXPECT_FALSE(base64_decode("Zg="));
  EXPECT_FALSE(base64_decode("Zh=="));  // stray bits in the padding
  EXPECT_FALSE(base64_decode("Zg==Zg=="));
  EXPECT_FALSE(base64_decode("Z!=="));
  EXPECT_FALSE(base64url_decode("Zg=="));
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 hash;
  // Feeding "ab" and then "c" must give the digest of "abc", so the split between updates does not
  // matter.
  hash.update("ab");
  hash.update("c");
  EXPECT_EQ(hash.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

TEST(PercentDecode, DecodesHexPairsAndLeavesStrayPercents) {
  EXPECT_EQ(percent_decode("two%20words"), "two words");
  EXPECT_EQ(percent_decode("%2e%2E"), "..");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  // After a failed escape only the "%" is copied and reading goes on at the next character, so the
  // later "%41" still becomes "A".
  EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
}

}  // namespace
}  // namespace tavlin
