/*
 * Walks one schema through refusal, registration and removal, with the platform root moved into a
 * temporary folder.
 */
#include "platform/shell/property_schemas.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/elevation.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

class PropertySchemasTest : public ::testing::Test {
 protected:
  // The flag outlives the test object, so it is cleared here, which also happens after a failed
  // assertion.
  void TearDown() override { set_elevated(false); }
  tavlin::testing::TempDir temp;
  tavlin::testing::ScopedEnv root{"TAVLIN_PLATFORM_ROOT", (temp / "platform").string()};
};

TEST_F(PropertySchemasTest, RegisteringNeedsRightsAndAReadableFileAndListsItOnce) {
  const auto schema = temp / "OrvikFiles.propdesc";
  std::ofstream(schema) << "<schema/>";
  set_elevated(false);
  EXPECT_EQ(register_property_schema(schema), kSchemaAccessDenied);
  EXPECT_TRUE(registered_property_schemas().empty());

  set_elevated(true);
  // The rights are granted by now, so these answers come from the file check and not from the one
  // before it.
  EXPECT_EQ(register_property_schema(temp / "missing.propdesc"), kSchemaFileNotFound);
  EXPECT_EQ(register_property_schema(temp.path()), kSchemaFileNotFound);  // a folder
  EXPECT_EQ(register_property_schema(schema), 0);
  // Registering again answers success but adds no second line, as the comparison below shows.
  EXPECT_EQ(register_property_schema(schema), 0);
  EXPECT_EQ(registered_property_schemas(), std::vector<std::string>{schema.string()});

  set_elevated(false);
  EXPECT_EQ(unregister_property_schema(schema), kSchemaAccessDenied);
  set_elevated(true);
  EXPECT_EQ(unregister_property_schema(schema), 0);
  EXPECT_TRUE(registered_property_schemas().empty());
  // Taking out the last entry deletes the list file itself.
  EXPECT_FALSE(std::filesystem::exists(temp / "platform" / "property-schemas.txt"));
}

}  // namespace
}  // namespace tavlin::platform
