#include "app/explorer/tavlin_verbs.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/registry/registry_ops.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;

const std::filesystem::path kProgram = "/opt/tavlin/orvik_files_garrowick";
constexpr std::string_view kPrefix = "Tests\\Verbs\\";

std::string verb(std::string_view root, std::string_view name) {
  return "Software\\Classes\\" + std::string(root) + "\\shell\\" + std::string(name);
}

struct TavlinVerbsTest : ::testing::Test {
  tavlin::testing::TempDir temp;
  tavlin::testing::ScopedEnv platform_root{"TAVLIN_PLATFORM_ROOT", temp.path().string()};

  static void put_command(std::string_view prefix, std::string_view root, std::string_view name,
                          std::string_view command) {
    ASSERT_TRUE(platform::write_user_string(prefix, verb(root, name) + "\\command", "", command));
  }
  static std::optional<std::string> read(std::string_view prefix, const std::string& key, std::string_view name) {
    return platform::read_user_string(prefix, key, name);
  }
};

TEST_F(TavlinVerbsTest, RegisteringMakesAFreshOrMovedProgramCurrent) {
  EXPECT_FALSE(verbs_are_current(kPrefix, kProgram));
  ASSERT_TRUE(register_add_verb(kPrefix, kProgram));
  EXPECT_TRUE(verbs_are_current(kPrefix, kProgram));
  EXPECT_FALSE(verbs_are_current("", kProgram));  // another prefix is another profile

  const std::filesystem::path moved = "/home/me/bin/orvik_files_garrowick";
  EXPECT_FALSE(verbs_are_current(kPrefix, moved));
  ASSERT_TRUE(register_add_verb(kPrefix, moved));
  EXPECT_TRUE(verbs_are_current(kPrefix, moved));
  EXPECT_EQ(read(kPrefix, verb("*", "Tavlin.AddToTavlin") + "\\command", ""),
            "\"/home/me/bin/orvik_files_garrowick\" --add-to-tavlin \"%1\"");
}

// With no prefix the entries sit in the user's classes, which the merged classes view shows.
TEST_F(TavlinVerbsTest, TheFileManagerReadsTheValuesThroughTheClassesView) {
  ASSERT_TRUE(register_add_verb("", kProgram));
  auto& reg = platform::registry();
  for (const std::string root : {"*", "Directory"}) {
    SCOPED_TRACE(root);
    const std::string key = root + "\\shell\\Tavlin.AddToTavlin";
    EXPECT_EQ(reg.get_value(Hive::ClassesRoot, key, ""), RegValue::sz("Add to Tavlin"));
    EXPECT_EQ(reg.get_value(Hive::ClassesRoot, key, "MUIVerb"), RegValue::sz("Add to Tavlin"));
    EXPECT_EQ(reg.get_value(Hive::ClassesRoot, key, "Icon"), RegValue::sz("\"/opt/tavlin/orvik_files_garrowick\",0"));
    EXPECT_EQ(reg.get_value(Hive::ClassesRoot, key + "\\command", ""),
              RegValue::sz("\"/opt/tavlin/orvik_files_garrowick\" --add-to-tavlin \"%1\""));
  }
}

TEST_F(TavlinVerbsTest, AnOldCopyVerbOfOursOnEitherRootIsReplaced) {
  for (const std::string root : {"*", "Directory"}) {
    SCOPED_TRACE(root);
    ASSERT_TRUE(register_add_verb(kPrefix, kProgram));
    put_command(kPrefix, root, "Tavlin.CopyToTavlin", "\"C:\\old.exe\" --copy-to-tavlin \"%1\"");
    EXPECT_FALSE(verbs_are_current(kPrefix, kProgram));
    ASSERT_TRUE(register_add_verb(kPrefix, kProgram));
    EXPECT_TRUE(verbs_are_current(kPrefix, kProgram));
    EXPECT_TRUE(platform::list_user_subkeys(kPrefix, "Software\\Classes\\" + root + "\\shell") ==
                std::vector<std::string>{"Tavlin.AddToTavlin"});
  }
}

TEST_F(TavlinVerbsTest, KeysOfTheSameNameWithoutOurSwitchAreNeverDeleted) {
  put_command(kPrefix, "*", "Tavlin.AddToTavlin", "\"C:\\other.exe\" \"%1\"");
  put_command(kPrefix, "Directory", "Tavlin.CopyToTavlin", "\"C:\\other.exe\" --copy \"%1\"");
  EXPECT_TRUE(remove_verbs(kPrefix).empty());
  EXPECT_FALSE(verbs_are_current(kPrefix, kProgram));
  EXPECT_EQ(read(kPrefix, verb("*", "Tavlin.AddToTavlin") + "\\command", ""), "\"C:\\other.exe\" \"%1\"");

  // Registering rewrites the add verb, which it owns by name, but leaves the foreign copy verb.
  ASSERT_TRUE(register_add_verb(kPrefix, kProgram));
  EXPECT_TRUE(verbs_are_current(kPrefix, kProgram));
  EXPECT_EQ(read(kPrefix, verb("Directory", "Tavlin.CopyToTavlin") + "\\command", ""),
            "\"C:\\other.exe\" --copy \"%1\"");
}

TEST_F(TavlinVerbsTest, RemovalNotesEachKeyItDeleted) {
  EXPECT_TRUE(remove_verbs(kPrefix).empty());
  ASSERT_TRUE(register_add_verb(kPrefix, kProgram));
  put_command(kPrefix, "Directory", "Tavlin.CopyToTavlin", "x --copy-to-tavlin \"%1\"");
  EXPECT_EQ(remove_verbs(kPrefix), (std::vector<std::string>{
                                       "right-click: removed *\\shell\\Tavlin.AddToTavlin",
                                       "right-click: removed Directory\\shell\\Tavlin.AddToTavlin",
                                       "right-click: removed Directory\\shell\\Tavlin.CopyToTavlin",
                                   }));
  EXPECT_TRUE(platform::list_user_subkeys(kPrefix, "Software\\Classes\\Directory\\shell").empty());
  EXPECT_TRUE(remove_verbs(kPrefix).empty());
  EXPECT_TRUE(remove_old_copy_verb(kPrefix, "*").empty());
}

TEST_F(TavlinVerbsTest, AFailedWriteEndsRegisteringWithTheValuesBeforeItKept) {
  const std::string directory_verb = std::string(kPrefix) + verb("Directory", "Tavlin.AddToTavlin");
  ASSERT_TRUE(platform::registry().fail_writes(Hive::CurrentUser, directory_verb, "Icon"));
  const auto result = register_add_verb(kPrefix, kProgram);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("registry error 29")) << result.error();
  EXPECT_TRUE(read(kPrefix, verb("*", "Tavlin.AddToTavlin") + "\\command", ""));
  EXPECT_EQ(read(kPrefix, verb("Directory", "Tavlin.AddToTavlin"), "MUIVerb"), "Add to Tavlin");
  EXPECT_FALSE(read(kPrefix, verb("Directory", "Tavlin.AddToTavlin"), "Icon"));
  EXPECT_FALSE(read(kPrefix, verb("Directory", "Tavlin.AddToTavlin") + "\\command", ""));
  EXPECT_FALSE(verbs_are_current(kPrefix, kProgram));
}

}  // namespace
}  // namespace tavlin::app
