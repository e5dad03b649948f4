#include "platform/registry_ops.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/registry.h"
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

}  // namespace
}  // namespace tavlin::platform
