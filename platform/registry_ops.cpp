#include "platform/registry_ops.h"

#include "platform/registry.h"

namespace tavlin::platform {

namespace {

std::string key_path(std::string_view root, std::string_view path) {
  if (root.empty()) return std::string(path);
  if (path.empty()) return std::string(root);
  return std::string(root) + "\\" + std::string(path);
}

}  // namespace

bool reg_delete_key(std::string_view root, std::string_view path) {
  return registry().delete_tree(Hive::CurrentUser, key_path(root, path)).has_value();
}

std::vector<std::string> reg_value_names(std::string_view root, std::string_view path) {
  auto names = registry().value_names(Hive::CurrentUser, key_path(root, path));
  return names ? std::move(*names) : std::vector<std::string>();
}

bool reg_delete_value(std::string_view root, std::string_view path, std::string_view name) {
  std::string key = key_path(root, path);
  if (!registry().open_key(Hive::CurrentUser, key, Access::All)) return false;
  return registry().delete_value(Hive::CurrentUser, key, name).has_value();
}

std::optional<std::string> reg_read_text(std::string_view root, std::string_view path, std::string_view name) {
  auto text = registry().get_text(Hive::CurrentUser, key_path(root, path), name);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::vector<std::string> reg_subkey_names(std::string_view root, std::string_view path) {
  auto names = registry().subkey_names(Hive::CurrentUser, key_path(root, path));
  return names ? std::move(*names) : std::vector<std::string>();
}

}  // namespace tavlin::platform
