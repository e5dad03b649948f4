#include "platform/registry/registry_ops.h"

#include "platform/registry/registry.h"

namespace tavlin::platform {

namespace {

std::string slash_joined(std::string_view root, std::string_view path) {
  if (root.empty()) return std::string(path);
  if (path.empty()) return std::string(root);
  return std::string(root) + "\\" + std::string(path);
}

std::string direct_joined(std::string_view prefix, std::string_view key) {
  return std::string(prefix) + std::string(key);
}

bool delete_tree_at(const std::string& key) {
  return registry().delete_tree(Hive::CurrentUser, key).has_value();
}

std::vector<std::string> value_names_at(const std::string& key) {
  auto names = registry().value_names(Hive::CurrentUser, key);
  return names ? std::move(*names) : std::vector<std::string>();
}

bool delete_value_at(const std::string& key, std::string_view name) {
  if (!registry().open_key(Hive::CurrentUser, key, Access::All)) return false;
  return registry().delete_value(Hive::CurrentUser, key, name).has_value();
}

std::optional<std::string> read_text_at(const std::string& key, std::string_view name) {
  auto text = registry().get_text(Hive::CurrentUser, key, name);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::vector<std::string> subkey_names_at(const std::string& key) {
  auto names = registry().subkey_names(Hive::CurrentUser, key);
  return names ? std::move(*names) : std::vector<std::string>();
}

}  // namespace

bool reg_delete_key(std::string_view root, std::string_view path) { return delete_tree_at(slash_joined(root, path)); }

std::vector<std::string> reg_value_names(std::string_view root, std::string_view path) {
  return value_names_at(slash_joined(root, path));
}

bool reg_delete_value(std::string_view root, std::string_view path, std::string_view name) {
  return delete_value_at(slash_joined(root, path), name);
}

std::optional<std::string> reg_read_text(std::string_view root, std::string_view path, std::string_view name) {
  return read_text_at(slash_joined(root, path), name);
}

std::vector<std::string> reg_subkey_names(std::string_view root, std::string_view path) {
  return subkey_names_at(slash_joined(root, path));
}

bool delete_user_key_tree(std::string_view prefix, std::string_view key) {
  return delete_tree_at(direct_joined(prefix, key));
}

std::vector<std::string> list_user_value_names(std::string_view prefix, std::string_view key) {
  return value_names_at(direct_joined(prefix, key));
}

bool delete_user_value(std::string_view prefix, std::string_view key, std::string_view value_name) {
  return delete_value_at(direct_joined(prefix, key), value_name);
}

std::optional<std::string> read_user_string(std::string_view prefix, std::string_view key,
                                            std::string_view value_name) {
  return read_text_at(direct_joined(prefix, key), value_name);
}

std::expected<void, std::string> write_user_string(std::string_view prefix, std::string_view key,
                                                   std::string_view value_name, std::string_view text) {
  const std::string path = direct_joined(prefix, key);
  auto& reg = registry();
  if (auto created = reg.create_key(Hive::CurrentUser, path); !created) return std::unexpected(created.error().text());
  if (auto opened = reg.open_key(Hive::CurrentUser, path, Access::All); !opened)
    return std::unexpected(opened.error().text());
  if (auto set = reg.set_value(Hive::CurrentUser, path, value_name, RegValue::sz(text)); !set)
    return std::unexpected(set.error().text());
  return {};
}

std::vector<std::string> list_user_subkeys(std::string_view prefix, std::string_view key) {
  return subkey_names_at(direct_joined(prefix, key));
}

}  // namespace tavlin::platform
