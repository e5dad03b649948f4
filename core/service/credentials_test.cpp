/*
 * Runs one table of read, write and delete functions against the credential store, so each entry
 * gets the same checks. Every test uses a random service name and removes its entries afterwards.
 */
#include "core/service/credentials.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/random.h"

namespace tavlin::service {
namespace {

struct Entry {
  const char* name;
  std::function<StoreResult<std::optional<std::string>>(std::string_view)> read;
  std::function<StoreResult<void>(std::string_view, std::string_view)> write;
  std::function<StoreResult<void>(std::string_view)> remove;
};

// Names are spelled out instead of taken from the header's constants, so a changed constant, which
// would lose sight of keys already stored, fails the test.
const Entry kEntries[] = {
    {"install-credential", read_install_credential, write_install_credential, delete_install_credential},
    {"install-credential-revoke-pending", read_revoke_pending, write_revoke_pending, delete_revoke_pending},
    {"own-stamp-key", read_own_stamp_key, write_own_stamp_key, delete_own_stamp_key},
};

// Against the suite's private Secret Service, under a service name of the test's own.
class CredentialsTest : public ::testing::Test {
 protected:
  // Also runs after a failed assertion, when some entries may not have been written; deleting
  // those succeeds too.
  void TearDown() override {
    for (const auto& e : kEntries) (void)e.remove(service);
  }
  std::string service = "tavlin-test-" + uuid_v4();
};

TEST_F(CredentialsTest, EachEntryRoundTripsOnItsOwn) {
  // All entries are written before any is read, so two sharing a name would show the later value.
  for (const auto& e : kEntries) ASSERT_TRUE(e.write(service, std::string("value of ") + e.name)) << e.name;
  for (const auto& e : kEntries) {
    auto read = e.read(service);
    ASSERT_TRUE(read) << e.name << ": " << read.error().text();
    EXPECT_EQ(*read, std::optional<std::string>(std::string("value of ") + e.name));
    EXPECT_EQ(platform::read_credential(service, e.name).value(), *read) << "stored under its own entry name";
  }
  ASSERT_TRUE(delete_install_credential(service));
  EXPECT_EQ(read_install_credential(service).value(), std::nullopt);
  EXPECT_EQ(read_revoke_pending(service).value(), std::optional<std::string>("value of install-credential-revoke-pending"));
}

TEST_F(CredentialsTest, MissingEntriesReadAsNoValueAndDeleteTwice) {
  for (const auto& e : kEntries) {
    auto read = e.read(service);
    ASSERT_TRUE(read) << e.name << ": " << read.error().text();
    EXPECT_EQ(*read, std::nullopt) << e.name;
    // The entry was never written, so both deletes meet a missing one.
    EXPECT_TRUE(e.remove(service)) << e.name;
    EXPECT_TRUE(e.remove(service)) << e.name;
  }
}

}  // namespace
}  // namespace tavlin::service
