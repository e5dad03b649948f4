// Plain registry operations on a key of HKEY_CURRENT_USER, for callers that only need a yes or no, a
// list or a text: every failure of the registry reads as no, an empty list or none (writes give the
// error's text).
//
// Two families name the key differently and share one body per operation: the reg_* family joins a
// root and a path with "\" (the empty root standing for the hive itself); the *_user_* family joins
// a prefix and a key directly, so the prefix carries its own "\" when one is wanted.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::platform {

// Deletes the key with all its subkeys and values; no when it is missing, denied or the delete fails.
bool reg_delete_key(std::string_view root, std::string_view path);
// The key's value names in enumeration order; empty when the key cannot be opened for reading.
std::vector<std::string> reg_value_names(std::string_view root, std::string_view path);
// Deletes one value; no when the key cannot be opened with full access or the value cannot be deleted.
bool reg_delete_value(std::string_view root, std::string_view path, std::string_view name);
// The value as text (REG_SZ or REG_EXPAND_SZ), or none.
std::optional<std::string> reg_read_text(std::string_view root, std::string_view path, std::string_view name);
// The names of the key's direct subkeys in enumeration order; empty when it cannot be opened for reading.
std::vector<std::string> reg_subkey_names(std::string_view root, std::string_view path);

bool delete_user_key_tree(std::string_view prefix, std::string_view key);
std::vector<std::string> list_user_value_names(std::string_view prefix, std::string_view key);
bool delete_user_value(std::string_view prefix, std::string_view key, std::string_view value_name);
std::optional<std::string> read_user_string(std::string_view prefix, std::string_view key,
                                            std::string_view value_name);
// Creates the key and its missing parents, then writes the value as REG_SZ; the registry error's text
// on failure.
std::expected<void, std::string> write_user_string(std::string_view prefix, std::string_view key,
                                                   std::string_view value_name, std::string_view text);
std::vector<std::string> list_user_subkeys(std::string_view prefix, std::string_view key);

}  // namespace tavlin::platform
