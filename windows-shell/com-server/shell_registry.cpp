#include "windows-shell/com-server/shell_registry.h"

#include <algorithm>

#include "platform/registry/registry.h"

namespace tavlin::shell {
namespace {

platform::Hive hive_of(RootKey root) {
  switch (root) {
    case RootKey::CurrentUser: return platform::Hive::CurrentUser;
    case RootKey::LocalMachine: return platform::Hive::LocalMachine;
    case RootKey::ClassesRoot: return platform::Hive::ClassesRoot;
  }
  return platform::Hive::CurrentUser;
}

RegFailure failure_of(const platform::RegError& error) {
  return {error.code, error.text() + " (os error " + std::to_string(error.code) + ")"};
}

}  // namespace

std::optional<std::string> read_registry_text(RootKey root, std::string_view path, std::string_view name) {
  auto& registry = platform::registry();
  if (!registry.open_key(hive_of(root), path, platform::Access::Read)) return std::nullopt;
  auto value = registry.get_value(hive_of(root), path, name);
  if (!value) return std::nullopt;
  using platform::RegType;
  if (value->type != RegType::Sz && value->type != RegType::ExpandSz && value->type != RegType::MultiSz) {
    return std::nullopt;
  }
  // The stand-in keeps texts as UTF-8: trailing NULs go, and a list's remaining NULs become line feeds.
  std::string text(value->data.begin(), value->data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (value->type == RegType::MultiSz) std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

std::expected<void, RegFailure> write_registry_text(RootKey root, std::string_view path, std::string_view name,
                                                    std::string_view data) {
  auto& registry = platform::registry();
  if (auto created = registry.create_key(hive_of(root), path); !created) {
    return std::unexpected(failure_of(created.error()));
  }
  if (auto set = registry.set_value(hive_of(root), path, name, platform::RegValue::sz(data)); !set) {
    return std::unexpected(failure_of(set.error()));
  }
  return {};
}

void delete_registry_tree(RootKey root, std::string_view path) {
  // Nothing to report: unregistering passes over keys that are not there.
  [[maybe_unused]] auto deleted = platform::registry().delete_tree(hive_of(root), path);
}

}  // namespace tavlin::shell
