// Real folders for the folder-look tests: a data folder, desktop.ini files in any encoding, the
// attribute word, and whether this file system keeps user extended attributes at all.
#pragma once

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <string>

#include "app/looks/folder_look_paths.h"
#include "platform/files/file_attributes.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {

inline std::string utf16(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out.append({c, '\0'});
  return out;
}

inline std::uint32_t word_of(const std::filesystem::path& path) {
  return platform::get_file_attributes(path).value_or(0xFFFFFFFF);
}

class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto probe = temp / "probe";
    tavlin::testing::write_file(probe, "");
    words_kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
  }
  std::filesystem::path folder(const std::string& name) {
    std::filesystem::create_directories(temp / "tree" / name);
    return temp / "tree" / name;
  }
  tavlin::testing::TempDir temp;
  // Shell notices are recorded under the platform root, which other tests running at once share.
  tavlin::testing::ScopedEnv platform_root{"TAVLIN_PLATFORM_ROOT", (temp / "platform").string()};
  FolderLookPaths paths = folder_look_paths(temp / "data");
  bool words_kept = false;
};

}  // namespace tavlin::app
