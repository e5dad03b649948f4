#include "platform/system/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace tavlin::platform {

namespace {

std::optional<std::string> raw_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> env_folder(const char* name) {
  auto value = raw_env(name);
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(*value);
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
  if (name == "USERPROFILE") return home_folder().string();
  if (name == "APPDATA") return data_home().string();
  // Without a data home there is no local application data: never the working folder.
  if (name == "LOCALAPPDATA") {
    if (!env_folder("XDG_DATA_HOME") && !env_folder("HOME")) return std::nullopt;
    return data_home().string();
  }
  // Machine-wide files lie beside the machine hive.
  if (name == "ProgramData") return (platform_root() / "ProgramData").string();
  if (name == "COMPUTERNAME") {
    if (auto set = raw_env("COMPUTERNAME")) return set;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return std::nullopt;
    return std::string(host);
  }
  return raw_env(std::string(name).c_str());
}

std::filesystem::path home_folder() {
  if (auto home = env_folder("HOME")) return *home;
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

std::filesystem::path data_home() {
  if (auto set = env_folder("XDG_DATA_HOME")) return *set;
  return home_folder() / ".local" / "share";
}

std::filesystem::path state_home() {
  if (auto set = env_folder("XDG_STATE_HOME")) return *set;
  return home_folder() / ".local" / "state";
}

std::filesystem::path runtime_folder() {
  if (auto set = env_folder("XDG_RUNTIME_DIR")) return *set;
  return platform_root() / "run";
}

std::filesystem::path user_temp_folder(std::string_view name) {
  return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::geteuid()));
}

std::filesystem::path platform_root() {
  if (auto set = env_folder("TAVLIN_PLATFORM_ROOT")) return *set;
  return state_home() / "tavlin-platform";
}

}  // namespace tavlin::platform
