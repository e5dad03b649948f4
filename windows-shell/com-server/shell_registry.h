// The registry as the extensions use it: text values read by the reading rules (REG_SZ, REG_EXPAND_SZ
// unexpanded and REG_MULTI_SZ with its NULs made line feeds; anything else counts as absent), and the
// key and value writes of self-registration. A failed write carries the system's text for its code
// followed by " (os error N)".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::shell {

enum class RootKey { CurrentUser, LocalMachine, ClassesRoot };

struct RegFailure {
  std::uint32_t code = 0;
  std::string message;
};

std::optional<std::string> read_registry_text(RootKey root, std::string_view path, std::string_view name);
// Creates the key (and missing parents) and sets one REG_SZ value ("" is the default value).
std::expected<void, RegFailure> write_registry_text(RootKey root, std::string_view path, std::string_view name,
                                                    std::string_view data);
// Deletes the key with everything below it; failures are dropped.
void delete_registry_tree(RootKey root, std::string_view path);

}  // namespace tavlin::shell
