#include "app/explorer/extension_registration.h"

#include <sys/stat.h>

#include "core/index/path_keys.h"

namespace tavlin::app {

std::string_view outcome_name(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Registered: return "Registered";
    case OutcomeKind::AlreadyCurrent: return "AlreadyCurrent";
    case OutcomeKind::LeftOther: return "LeftOther";
    case OutcomeKind::NoDll: return "NoDll";
  }
  return "NoDll";
}

bool install_folder_owns(const std::filesystem::path& install_folder) {
  if (install_folder.empty() || !install_folder.is_absolute()) return false;
  std::string key = index::path_key(install_folder);
  while (key.ends_with('/')) key.pop_back();
  return !key.empty();
}

bool is_under_install_folder(std::string_view registered, const std::filesystem::path& install_folder) {
  if (!install_folder_owns(install_folder)) return false;
  while (registered.starts_with('"')) registered.remove_prefix(1);
  while (registered.ends_with('"')) registered.remove_suffix(1);
  std::string folder = index::path_key(install_folder);
  while (folder.ends_with('/')) folder.pop_back();
  return index::path_key(std::filesystem::path(std::string(registered))).starts_with(folder + "/");
}

std::string class_key(std::string_view clsid) { return "Software\\Classes\\CLSID\\" + std::string(clsid); }

std::optional<std::string> read_text(platform::Hive hive, std::string_view key, std::string_view name) {
  auto text = platform::registry().get_text(hive, key, name);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> read_inproc_server(platform::Hive root, std::string_view clsid) {
  return read_text(root, class_key(clsid) + "\\InprocServer32", "");
}

bool is_other_install(const std::optional<std::string>& registered, const std::filesystem::path& install_folder) {
  return registered && !is_under_install_folder(*registered, install_folder);
}

std::optional<std::filesystem::path> usable_module(const std::filesystem::path& install_folder, std::string_view name) {
  if (!install_folder_owns(install_folder)) return std::nullopt;
  const auto path = install_folder / "shell" / name;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1024) return std::nullopt;
  return path;
}

platform::RegResult<void> write_value(platform::Hive hive, std::string_view key, std::string_view name,
                                      const platform::RegValue& value) {
  if (auto made = platform::registry().create_key(hive, key); !made) return std::unexpected(made.error());
  return platform::registry().set_value(hive, key, name, value);
}

void remove_empty_keys(platform::Hive hive, std::string_view key) {
  auto& reg = platform::registry();
  std::string at(key);
  while (!at.empty()) {
    const auto values = reg.value_names(hive, at);
    const auto subkeys = reg.subkey_names(hive, at);
    const bool gone = !values && !subkeys && !reg.open_key(hive, at, platform::Access::Read);
    if (!gone && (!values || !subkeys || !values->empty() || !subkeys->empty() || !reg.delete_key(hive, at))) return;
    const auto slash = at.rfind('\\');
    if (slash == std::string::npos) return;
    at.resize(slash);
  }
}

platform::RegResult<void> delete_and_prune(platform::Hive hive, std::string_view key,
                                           std::optional<std::string_view> value) {
  auto& reg = platform::registry();
  auto gone = value ? reg.open_key(hive, key, platform::Access::Write) : reg.delete_tree(hive, key);
  if (gone && value) gone = reg.delete_value(hive, key, *value);
  remove_empty_keys(hive, key);
  return gone;
}

platform::RegResult<void> write_text(platform::Hive hive, std::string_view key, std::string_view name,
                                     std::string_view text) {
  return write_value(hive, key, name, platform::RegValue::sz(text));
}

}  // namespace tavlin::app
