/*
 * Replaces the folder picker with scripts that print or exit in set ways, and checks how each
 * outcome is reported and which arguments were passed. The remaining tests cover a computer with
 * no picker and an override that is refused.
 */
#include "platform/shell/folder_picker.h"

#include <gtest/gtest.h>

#include "testing/recording_script.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using tavlin::testing::RecordingScript;
using tavlin::testing::ScopedEnv;
using tavlin::testing::ScriptOptions;
using tavlin::testing::TempDir;

TEST(FolderPicker, TheAnswerOfThePickerBecomesTheChoice) {
  TempDir temp;
  struct Case {
    const char* label;
    ScriptOptions script;
    std::optional<std::filesystem::path> chosen;
    // Separates an error from an empty choice: exit 1 is a success holding nothing, exit 5 is a
    // failure.
    bool fails = false;
  };
  const std::vector<Case> cases = {
      {"a folder", ScriptOptions::printing("/home/ada/Tavlin Files"), std::filesystem::path("/home/ada/Tavlin Files")},
      {"cancelled", ScriptOptions::exiting(1), std::nullopt},
      {"nothing printed", ScriptOptions{}, std::nullopt},
      {"not a local path", ScriptOptions::printing("relative/place"), std::nullopt},
      {"picker failed", ScriptOptions::exiting(5), std::nullopt, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new script name for each case keeps the recorded runs apart, so exactly one run is
    // expected every time.
    RecordingScript picker(temp.path(), "picker" + std::to_string(n++), c.script);
    ScopedEnv env("TAVLIN_FOLDER_PICKER", picker.program().string());
    auto picked = pick_folder("Choose a folder to add to Tavlin");
    ASSERT_EQ(picked.has_value(), !c.fails) << c.label;
    if (picked) {
      EXPECT_EQ(*picked, c.chosen) << c.label;
    }
    ASSERT_EQ(picker.runs().size(), 1u) << c.label;
    EXPECT_EQ(picker.runs()[0].args, (std::vector<std::string>{"--file-selection", "--directory",
                                                                "--title=Choose a folder to add to Tavlin"}));
  }
}

TEST(FolderPicker, NoPickerOnThisComputerGivesTheTextTheWindowShows) {
  tavlin::testing::TempDir empty;
  // Empty overrides count as unset, and a PATH of one empty folder hides any zenity or kdialog
  // installed on the test computer.
  ScopedEnv none("TAVLIN_FOLDER_PICKER", ""), files("TAVLIN_FILE_PICKER", ""), path("PATH", empty.path().string());
  EXPECT_EQ(pick_folder("Choose").error(), "No folder picker is available on this computer (zenity or kdialog).");
  EXPECT_EQ(pick_files("Add to Tavlin").error(), "No file picker is available on this computer (zenity or kdialog).");
}

TEST(FolderPicker, APickerNamedByARelativePathIsRefused) {
  // The bare name is refused even where zenity is installed, because an override has to be an
  // absolute path and is not searched for.
  ScopedEnv env("TAVLIN_FOLDER_PICKER", "zenity");
  EXPECT_FALSE(pick_folder(""));
}

}  // namespace
}  // namespace tavlin::platform
