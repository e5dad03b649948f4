#include "app/windows/run_entry.h"


#include "app/state/output_lines.h"
#include "app/state/sync_wire.h"
#include "base/utf8.h"
#include "core/app_identity.h"
#include "platform/registry/registry.h"
#include "platform/shell/autostart_entry.h"

namespace tavlin::app {

namespace {

using platform::Hive;
using platform::RegError;
using platform::RegResult;

constexpr std::string_view kRunValue = "Tavlin";
constexpr std::string_view kOldRunValue = "Orvik Files";

RegResult<void> delete_if_present(std::string_view key_path, std::string_view name) {
  auto deleted = platform::registry().delete_value(Hive::CurrentUser, key_path, name);
  if (!deleted && deleted.error().code == platform::kErrorFileNotFound) return {};
  return deleted;
}

RegResult<void> write_run_value(std::string_view key_path, const std::filesystem::path& program) {
  auto& registry = platform::registry();
  if (auto created = registry.create_key(Hive::CurrentUser, key_path); !created) {
    return std::unexpected(created.error());
  }
  const std::string data = "\"" + utf8_lossy(program.string()) + "\" --background";
  if (auto set = registry.set_value(Hive::CurrentUser, key_path, kRunValue, platform::RegValue::sz(data)); !set) {
    return set;
  }
  return delete_if_present(key_path, kOldRunValue);
}

RegResult<void> remove_run_values(std::string_view key_path) {
  auto opened = platform::registry().open_key(Hive::CurrentUser, key_path, platform::Access::Write);
  if (!opened) {
    if (opened.error().code == platform::kErrorFileNotFound) return {};
    return opened;
  }
  if (auto deleted = delete_if_present(key_path, kRunValue); !deleted) return deleted;
  return delete_if_present(key_path, kOldRunValue);
}

}  // namespace

std::expected<void, std::string> set_run_entry(std::string_view key_path,
                                               const std::optional<std::filesystem::path>& program, bool on) {
  if (on && (!program || program->empty())) return std::unexpected(std::string("the program's path is not known"));
  const auto values = on ? write_run_value(key_path, *program) : remove_run_values(key_path);
  const auto file = on ? platform::write_autostart_entry(kAppIdentifier, "Tavlin", *program, {"--background"})
                       : platform::remove_autostart_entry(kAppIdentifier);
  if (!values) return std::unexpected(values.error().text());
  return file;
}

void sync_run_entry(AppState& state, const std::filesystem::path& program) {
  if (program.empty()) return;
  bool wanted = true;
  {
    auto index = state.index.lock();
    wanted = switch_on(*index, "start_with_windows");
  }
  if (auto set = set_run_entry(kRunKey, program, wanted); !set) {
    print_err("autostart: could not update the Start with Windows entry: " + set.error());
  }
}

std::string remove_run_entry() {
  if (auto removed = set_run_entry(kRunKey, std::nullopt, false); !removed) {
    return "could not remove the Start with Windows entry: " + removed.error();
  }
  return "removed the Start with Windows entry";
}

}  // namespace tavlin::app
