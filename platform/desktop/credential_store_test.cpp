/*
 * Exercises the three credential functions against a running Secret Service. Each test works under
 * a random service name, so entries of other tests or runs cannot affect it, and TearDown removes
 * the two entry names the tests use.
 */
#include "platform/desktop/credential_store.h"

#include <gtest/gtest.h>

#include "base/random.h"

namespace tavlin::platform {
namespace {

// The stored text; a store failure fails the test.
std::optional<std::string> stored(std::string_view service, std::string_view entry) {
  // An expectation and not an assertion, as gtest's fatal assertions cannot be used in a function
  // that returns a value. The last line therefore has to handle the failed read itself.
  auto read = read_credential(service, entry);
  EXPECT_TRUE(read) << read.error().text();
  return read ? *read : std::nullopt;
}

// The suite runs against a private Secret Service; each test takes a service name of its own.
class CredentialStoreTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well. Deleting an entry that was not written succeeds, so
  // tests need not track what they stored.
  void TearDown() override {
    (void)delete_credential(service, "first");
    (void)delete_credential(service, "second");
  }
  // Built anew for each test, because gtest makes a fresh fixture object every time.
  std::string service = "tavlin-test-" + uuid_v4();
};

TEST_F(CredentialStoreTest, EntriesRoundTripByServiceAndEntryName) {
  ASSERT_TRUE(write_credential(service, "first", "secret one"));
  ASSERT_TRUE(write_credential(service, "second", "secret two"));
  EXPECT_EQ(stored(service, "first"), std::optional<std::string>("secret one"));
  EXPECT_EQ(stored(service, "second"), std::optional<std::string>("secret two"));
  // The same entry name under another service must not find the secret.
  EXPECT_EQ(stored("another-" + service, "first"), std::optional<std::string>());

  ASSERT_TRUE(write_credential(service, "first", "replaced"));
  // The second write replaces the text under the same pair of names.
  EXPECT_EQ(stored(service, "first"), std::optional<std::string>("replaced"));
}

TEST_F(CredentialStoreTest, AMissingEntryIsNoValueAndDeletingTwiceSucceeds) {
  auto missing = read_credential(service, "first");
  ASSERT_TRUE(missing) << missing.error().text();
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(write_credential(service, "first", "x"));
  EXPECT_TRUE(delete_credential(service, "first"));
  EXPECT_TRUE(delete_credential(service, "first"));
  EXPECT_EQ(stored(service, "first"), std::optional<std::string>());
  EXPECT_EQ(stored(service, "second"), std::optional<std::string>());
}

TEST_F(CredentialStoreTest, ATextWithANulIsRefused) {
  using namespace std::string_view_literals;
  // The sv suffix keeps all three characters; a plain literal would be measured only up to the
  // NUL, and nothing would be refused.
  auto refused = write_credential(service, "first", "a\0b"sv);
  ASSERT_FALSE(refused);
  // The error must not repeat the secret's text.
  EXPECT_EQ(refused.error().text().find("a\0b"sv), std::string::npos);
  // Refusal leaves nothing behind, not even the part before the NUL.
  EXPECT_EQ(stored(service, "first"), std::optional<std::string>());
}

}  // namespace
}  // namespace tavlin::platform
