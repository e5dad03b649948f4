#include "core/app_identity.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/registry/registry.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin {
namespace {

using platform::Hive;
using platform::RegValue;

TEST(AppIdentityTest, NamesTheDataFolderCredentialsAndRegistryKey) {
  AppIdentity id = app_identity();
  EXPECT_EQ(id.identifier.size(), 34u);
  EXPECT_EQ(id.credential_service, id.identifier);
  EXPECT_EQ(id.registry_key, "Software\\Velquist\\OrvikFilesGarrowick");
  EXPECT_EQ(&process_identity(), &process_identity());
  EXPECT_EQ(process_identity().identifier, id.identifier);

  tavlin::testing::TempDir temp;
  const tavlin::testing::ScopedEnv data_home("XDG_DATA_HOME", temp.path().string());
  EXPECT_EQ(data_folder(id), temp.path() / id.identifier);
}

class OpenerCleanupTest : public ::testing::Test {
 protected:

  void put_value(const std::string& key, const std::string& name, const std::string& text) {
    ASSERT_TRUE(reg().create_key(Hive::CurrentUser, key));
    ASSERT_TRUE(reg().set_value(Hive::CurrentUser, key, name, RegValue::sz(text)));
  }
  bool has_value(const std::string& key, const std::string& name) {
    return reg().get_value(Hive::CurrentUser, key, name).has_value();
  }
  bool has_key(const std::string& key) { return reg().open_key(Hive::CurrentUser, key, platform::Access::Read).has_value(); }
  platform::Registry& reg() { return platform::registry(); }

  tavlin::testing::TempDir temp;
  tavlin::testing::ScopedEnv platform_root{"TAVLIN_PLATFORM_ROOT", temp.path().string()};
  const std::string caps = "Software\\Velquist\\OrvikFilesGarrowick\\Capabilities";
};

TEST_F(OpenerCleanupTest, AMachineThatNeverHadTheRegistrationGivesNoMessages) {
  EXPECT_EQ(remove_opener_registration(), std::vector<std::string>{});
}

TEST_F(OpenerCleanupTest, RemovesOurRegistrationAndLeavesOthers) {
  put_value(caps + "\\FileAssociations", ".docx", "Velquist.OrvikFiles.docx");
  put_value(caps, "ApplicationName", "Tavlin");
  put_value("Software\\Classes\\.docx\\OpenWithProgids", "Velquist.OrvikFiles.pdf", "");
  put_value("Software\\Classes\\.txt\\OpenWithProgids", "Velquist.OrvikFiles.pdf", "");  // .txt not listed
  put_value("Software\\Classes\\.pdf\\OpenWithProgids", "Velquist.OrvikFiles.pdf", "");
  put_value("Software\\Classes\\.pdf\\OpenWithProgids", "Velquist.OrvikFiles", "");  // the prefix without its dot
  put_value("Software\\Classes\\.pdf\\OpenWithProgids", "Other.App.pdf", "");
  put_value("Software\\Classes\\Velquist.OrvikFiles.pdf\\shell\\open", "", "cmd");
  put_value("Software\\Classes\\Velquist.OrvikFiles", "", "not ours");
  put_value("Software\\RegisteredApplications", "Tavlin", caps);
  put_value("Software\\RegisteredApplications", "Orvik Files", "Software\\Someone\\Else\\Capabilities");

  EXPECT_EQ(remove_opener_registration(),
            (std::vector<std::string>{
                "opener: removed Velquist.OrvikFiles.pdf from .docx's Open with list",
                "opener: removed Velquist.OrvikFiles.pdf from .pdf's Open with list",
                "opener: removed Velquist.OrvikFiles.pdf",
                "opener: removed Capabilities",
                "opener: removed Tavlin from RegisteredApplications",
            }));
  EXPECT_TRUE(has_value("Software\\Classes\\.txt\\OpenWithProgids", "Velquist.OrvikFiles.pdf"));
  EXPECT_TRUE(has_value("Software\\Classes\\.pdf\\OpenWithProgids", "Velquist.OrvikFiles"));
  EXPECT_TRUE(has_value("Software\\Classes\\.pdf\\OpenWithProgids", "Other.App.pdf"));
  EXPECT_TRUE(has_key("Software\\Classes\\Velquist.OrvikFiles"));
  EXPECT_FALSE(has_key("Software\\Classes\\Velquist.OrvikFiles.pdf"));
  EXPECT_FALSE(has_key(caps));
  EXPECT_TRUE(has_value("Software\\RegisteredApplications", "Orvik Files"));
  EXPECT_EQ(remove_opener_registration(), std::vector<std::string>{});
}

TEST_F(OpenerCleanupTest, ADeniedDeleteAddsNoMessageAndTheRestGoesOn) {
  put_value("Software\\Classes\\.png\\OpenWithProgids", "Velquist.OrvikFiles.png", "");
  put_value("Software\\Classes\\.jpg\\OpenWithProgids", "Velquist.OrvikFiles.jpg", "");
  ASSERT_TRUE(reg().deny_key(Hive::CurrentUser, "Software\\Classes\\.jpg", platform::Access::Write));
  EXPECT_EQ(remove_opener_registration(),
            std::vector<std::string>{"opener: removed Velquist.OrvikFiles.png from .png's Open with list"});
  EXPECT_TRUE(has_value("Software\\Classes\\.jpg\\OpenWithProgids", "Velquist.OrvikFiles.jpg"));
}

}  // namespace
}  // namespace tavlin
