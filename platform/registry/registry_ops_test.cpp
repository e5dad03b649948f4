#include "platform/registry/registry_ops.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/registry/registry.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

class RegistryOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(reg().create_key(Hive::CurrentUser, "Software\\Vendor\\App\\Sub"));
    ASSERT_TRUE(reg().create_key(Hive::CurrentUser, "Software\\Vendor\\App\\Another"));
    ASSERT_TRUE(reg().set_value(Hive::CurrentUser, "Software\\Vendor\\App", "Text", RegValue::sz("hello")));
    ASSERT_TRUE(reg().set_value(Hive::CurrentUser, "Software\\Vendor\\App", "Number", RegValue::dword(3)));
  }
  Registry& reg() { return registry(); }
  tavlin::testing::TempDir temp;
  tavlin::testing::ScopedEnv platform_root{"TAVLIN_PLATFORM_ROOT", temp.path().string()};
};

TEST_F(RegistryOpsTest, ReadsJoinRootAndPathUnderTheUserHive) {
  EXPECT_EQ(reg_read_text("Software\\Vendor", "App", "text"), "hello");
  EXPECT_EQ(reg_read_text("", "Software\\Vendor\\App", "Text"), "hello");
  EXPECT_EQ(reg_read_text("", "Software\\Vendor\\App", "Number"), std::nullopt);  // not text
  EXPECT_EQ(reg_read_text("", "Software\\Vendor\\App", "Missing"), std::nullopt);
  EXPECT_EQ(reg_read_text("", "Software\\Nowhere", "Text"), std::nullopt);
  EXPECT_EQ(reg_value_names("", "Software\\Vendor\\App"), (std::vector<std::string>{"Text", "Number"}));
  EXPECT_EQ(reg_subkey_names("Software", "Vendor\\App"), (std::vector<std::string>{"Another", "Sub"}));
  EXPECT_TRUE(reg_value_names("", "Software\\Nowhere").empty());
  EXPECT_TRUE(reg_subkey_names("", "Software\\Nowhere").empty());
}

TEST_F(RegistryOpsTest, DeletesSayWhetherTheyHappened) {
  EXPECT_TRUE(reg_delete_value("", "Software\\Vendor\\App", "TEXT"));
  EXPECT_FALSE(reg_delete_value("", "Software\\Vendor\\App", "Text"));
  EXPECT_FALSE(reg_delete_value("", "Software\\Nowhere", "Text"));
  EXPECT_TRUE(reg_delete_key("", "Software\\Vendor\\App"));  // with its subkeys
  EXPECT_FALSE(reg_delete_key("", "Software\\Vendor\\App"));
  EXPECT_EQ(reg_subkey_names("", "Software\\Vendor"), std::vector<std::string>{});
}

TEST_F(RegistryOpsTest, DeniedKeysGiveNothing) {
  ASSERT_TRUE(reg().deny_key(Hive::CurrentUser, "Software\\Vendor\\App", Access::Write));
  EXPECT_FALSE(reg_delete_value("", "Software\\Vendor\\App", "Text"));
  EXPECT_FALSE(reg_delete_key("", "Software\\Vendor"));
  EXPECT_EQ(reg_read_text("", "Software\\Vendor\\App", "Text"), "hello");
  ASSERT_TRUE(reg().deny_key(Hive::CurrentUser, "Software\\Vendor\\App", Access::Read));
  EXPECT_TRUE(reg_value_names("", "Software\\Vendor\\App").empty());
  EXPECT_TRUE(reg_subkey_names("", "Software\\Vendor\\App").empty());
  EXPECT_EQ(reg_read_text("", "Software\\Vendor\\App", "Text"), std::nullopt);
}


// The user family joins prefix and key with nothing between them.
TEST_F(RegistryOpsTest, UserOperationsJoinPrefixAndKeyDirectly) {
  EXPECT_EQ(read_user_string("Software\\Vendor\\", "App", "Text"), "hello");
  EXPECT_EQ(read_user_string("Software\\Vendor\\A", "pp", "Text"), "hello");
  EXPECT_EQ(read_user_string("Software\\Vendor", "App", "Text"), std::nullopt);  // "Software\VendorApp"
  EXPECT_EQ(list_user_value_names("Software\\Vendor\\", "App"), (std::vector<std::string>{"Text", "Number"}));
  EXPECT_EQ(list_user_subkeys("Software\\", "Vendor\\App"), (std::vector<std::string>{"Another", "Sub"}));
  EXPECT_EQ(read_user_string("Software\\Vendor\\", "App", "Number"), std::nullopt);

  EXPECT_TRUE(delete_user_value("Software\\Vendor\\", "App", "text"));
  EXPECT_FALSE(delete_user_value("Software\\Vendor\\", "App", "Text"));
  EXPECT_TRUE(delete_user_key_tree("Software\\", "Vendor"));
  EXPECT_TRUE(list_user_subkeys("Software\\", "").empty());
}

TEST_F(RegistryOpsTest, UserOperationsOnMissingKeys) {
  EXPECT_TRUE(list_user_subkeys("Software\\", "Nowhere").empty());
  EXPECT_TRUE(list_user_value_names("Software\\", "Nowhere").empty());
  EXPECT_EQ(read_user_string("Software\\", "Nowhere", "Text"), std::nullopt);
  EXPECT_FALSE(delete_user_value("Software\\", "Nowhere", "Text"));
  EXPECT_FALSE(delete_user_key_tree("Software\\", "Nowhere"));
  EXPECT_EQ(list_user_subkeys("", "Software"), std::vector<std::string>{"Vendor"});  // nothing changed
}

TEST_F(RegistryOpsTest, WriteUserStringCreatesMissingKeysAndWritesText) {
  ASSERT_TRUE(write_user_string("Software\\New\\", "Deep\\Key", "", "default text"));
  ASSERT_TRUE(write_user_string("Software\\New\\", "Deep\\Key", "Named", "named text"));
  EXPECT_EQ(read_user_string("Software\\New\\Deep\\", "Key", ""), "default text");
  auto stored = reg().get_value(Hive::CurrentUser, "Software\\New\\Deep\\Key", "Named");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, RegValue::sz("named text"));  // REG_SZ, NUL-terminated

  ASSERT_TRUE(reg().fail_writes(Hive::CurrentUser, "Software\\New\\Deep\\Key", "Named", kErrorAccessDenied));
  auto failed = write_user_string("Software\\New\\", "Deep\\Key", "Named", "again");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (RegError{kErrorAccessDenied, {}}).text());
}

}  // namespace
}  // namespace tavlin::platform
