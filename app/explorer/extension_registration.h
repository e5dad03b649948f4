// What every registration of the shell extensions shares: the module files in the install folder's
// "shell" folder, the outcome of one registration, the rule that tells this install's classes from
// another's, and the registry writes they are made of.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace tavlin::app {

inline constexpr std::string_view kContextMenuModule = "kzt_context_menu.so";
inline constexpr std::string_view kColumnModule = "kzt_column_handler.so";
inline constexpr std::string_view kOverlayModule = "kzt_overlay_handler.so";

enum class OutcomeKind { Registered, AlreadyCurrent, LeftOther, NoDll };
struct RegistrationOutcome {
  OutcomeKind kind = OutcomeKind::NoDll;
  std::string other_path;  // LeftOther: the path found in the class's InprocServer32 key
  bool operator==(const RegistrationOutcome&) const = default;
};
using RegistrationResult = std::expected<RegistrationOutcome, platform::RegError>;
// "Registered", "AlreadyCurrent", "NoDll" (and "LeftOther").
std::string_view outcome_name(OutcomeKind kind);

// An install folder that is empty, not absolute or the root owns nothing: it would claim every path.
bool install_folder_owns(const std::filesystem::path& install_folder);
// Whether the registered server path (quotes around it dropped) lies under the install folder,
// compared by path key.
bool is_under_install_folder(std::string_view registered, const std::filesystem::path& install_folder);
// The default value of Software\Classes\CLSID\<clsid>\InprocServer32, or none.
std::optional<std::string> read_inproc_server(platform::Hive root, std::string_view clsid);
// The module in the install folder's "shell" folder when it is a regular file (not a link) of at
// least 1024 bytes and the install folder owns anything; else none.
std::optional<std::filesystem::path> usable_module(const std::filesystem::path& install_folder, std::string_view name);
// Whether the registered path counts as another install's (a path is there and is not ours).
bool is_other_install(const std::optional<std::string>& registered, const std::filesystem::path& install_folder);

// Creates the key (and its parents) and sets the value.
platform::RegResult<void> write_value(platform::Hive hive, std::string_view key, std::string_view name,
                                      const platform::RegValue& value);
platform::RegResult<void> write_text(platform::Hive hive, std::string_view key, std::string_view name,
                                     std::string_view text);
// Deletes the key, and then each parent, for as long as the one at hand holds no value and no
// subkey: what a registration created goes once it is empty. A key already gone passes to its parent.
void remove_empty_keys(platform::Hive hive, std::string_view key);
// Deletes the key with its subkeys, or with a value name only that value (the key opened for
// writing first), and then the keys left empty up from it; answers the deletion.
platform::RegResult<void> delete_and_prune(platform::Hive hive, std::string_view key,
                                           std::optional<std::string_view> value = std::nullopt);
// The value as text, or none.
std::optional<std::string> read_text(platform::Hive hive, std::string_view key, std::string_view name);
std::string class_key(std::string_view clsid);

}  // namespace tavlin::app
