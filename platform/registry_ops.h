// Plain registry operations on HKEY_CURRENT_USER\<root>\<path> (the empty root stands for the hive
// itself), for callers that only need a yes or no, a list or a text: every failure of the registry
// reads as no, an empty list or none.
#pragma once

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

}  // namespace tavlin::platform
