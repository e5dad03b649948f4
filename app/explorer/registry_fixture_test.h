// A private registry (platform root) and data home for one test, with helpers to run as the
// administrator, to make module files in an install folder, and to dump a hive for comparison.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/child_process.h"
#include "platform/system/elevation.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {

// A process run to its end: its exit code and standard output.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
};
inline ProgramRun run_to_end(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto result = platform::run_program(program, args, {std::nullopt, true});
  if (!result) return {-1, result.error()};
  return {result->exit_code, result->output};
}

class RegistryFixture : public ::testing::Test {
 protected:
  void TearDown() override { platform::set_elevated(false); }

  void as_admin(const std::function<void()>& body) {
    const bool was = platform::is_elevated();
    platform::set_elevated(true);
    body();
    platform::set_elevated(was);
  }
  // A file of `size` bytes in <install>/shell.
  void make_module(std::string_view name, std::size_t size = 4096, const std::filesystem::path& folder = {}) {
    const auto shell = (folder.empty() ? install : folder) / "shell";
    std::filesystem::create_directories(shell);
    std::ofstream(shell / std::string(name), std::ios::binary) << std::string(size, 'm');
  }
  std::string module_path(std::string_view name) const { return (install / "shell" / std::string(name)).string(); }

  // Every value of the hive as "key|name" -> "type:data bytes", keys by their spelling.
  static std::map<std::string, std::string> dump(platform::Hive hive) {
    std::map<std::string, std::string> out;
    std::function<void(const std::string&)> walk = [&](const std::string& key) {
      if (auto values = platform::registry().values(hive, key))
        for (const auto& v : *values)
          out[key + "|" + v.name] = std::to_string(static_cast<int>(v.value.type)) + ":" +
                                    std::string(v.value.data.begin(), v.value.data.end());
      if (auto names = platform::registry().subkey_names(hive, key))
        for (const auto& name : *names) walk(key.empty() ? name : key + "\\" + name);
    };
    walk("");
    return out;
  }
  // Every key of the hive by its spelling, empty ones too.
  static std::vector<std::string> keys(platform::Hive hive) {
    std::vector<std::string> out;
    std::function<void(const std::string&)> walk = [&](const std::string& key) {
      if (!key.empty()) out.push_back(key);
      if (auto names = platform::registry().subkey_names(hive, key))
        for (const auto& name : *names) walk(key.empty() ? name : key + "\\" + name);
    };
    walk("");
    return out;
  }
  static std::optional<std::string> text(platform::Hive hive, const std::string& key, const std::string& name = "") {
    auto value = platform::registry().get_text(hive, key, name);
    if (!value) return std::nullopt;
    return *value;
  }
  static void put(platform::Hive hive, const std::string& key, const std::string& name, const platform::RegValue& value) {
    ASSERT_TRUE(platform::registry().create_key(hive, key)) << key;
    ASSERT_TRUE(platform::registry().set_value(hive, key, name, value)) << key;
  }

  tavlin::testing::TempDir temp;
  tavlin::testing::ScopedEnv root{"TAVLIN_PLATFORM_ROOT", (temp / "platform").string()};
  tavlin::testing::ScopedEnv data{"XDG_DATA_HOME", (temp / "data").string()};
  // The program these tests start writes or removes its autostart entry there.
  tavlin::testing::ScopedEnv config{"XDG_CONFIG_HOME", (temp / "config").string()};
  std::filesystem::path install = temp / "install";
};

}  // namespace tavlin::app
