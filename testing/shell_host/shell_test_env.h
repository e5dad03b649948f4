// A private registry and LOCALAPPDATA for one shell extension test, and a snapshot entry maker: the platform root and the data
// home point into a fresh temp folder for the test's life, so modules loaded in the test process see
// the same private registry and write their logs there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/temp_dir.h"
#include "windows-shell/explorer-snap/snapshot_format.h"

namespace tavlin::testing {

class ShellTestEnv {
 public:
  ShellTestEnv() : saved_root_(get("TAVLIN_PLATFORM_ROOT")), saved_data_(get("XDG_DATA_HOME")) {
    ::setenv("TAVLIN_PLATFORM_ROOT", (temp_ / "platform").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
  }
  ~ShellTestEnv() {
    put("TAVLIN_PLATFORM_ROOT", saved_root_);
    put("XDG_DATA_HOME", saved_data_);
  }
  ShellTestEnv(const ShellTestEnv&) = delete;
  ShellTestEnv& operator=(const ShellTestEnv&) = delete;

  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path index_path() const { return temp_ / "index" / "local-index.sqlite3"; }
  std::filesystem::path log_folder() const { return temp_ / "data" / "Orvik Files"; }

 private:
  static std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void put(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  TempDir temp_;
  std::optional<std::string> saved_root_;
  std::optional<std::string> saved_data_;
};

// An entry with a key and a status, its other texts empty.
inline shell::SnapshotEntry snapshot_entry(std::string key, std::string status) {
  shell::SnapshotEntry entry;
  entry.key = std::move(key);
  entry.status = std::move(status);
  return entry;
}

}  // namespace tavlin::testing
