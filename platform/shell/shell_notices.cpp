#include "platform/shell/shell_notices.h"

#include "platform/files/record_file.h"
#include "platform/system/environment.h"

namespace tavlin::platform {

namespace {

std::filesystem::path notices_file() { return platform_root() / "shell-notices.log"; }

}  // namespace

std::expected<void, std::string> notify_item_updated(const std::filesystem::path& path) {
  return record_shell_notice({"update-item", path});
}

std::expected<void, std::string> notify_assoc_changed() { return record_shell_notice({"assoc-changed", {}}); }

std::expected<void, std::string> notify_dir_updated(const std::filesystem::path& folder) {
  return record_shell_notice({"update-dir", folder});
}

std::expected<void, std::string> record_shell_notice(const ShellNotice& notice) {
  return append_record(notices_file(), {notice.event, notice.path.string()}, kShellNoticesCap);
}

std::expected<std::vector<ShellNotice>, std::string> read_shell_notices() {
  std::vector<ShellNotice> notices;
  for (const auto& file : {moved_aside_path(notices_file()), notices_file()}) {
    auto records = read_records(file);
    if (!records) return std::unexpected(records.error());
    for (auto& fields : *records) {
      if (fields.size() != 2) continue;
      notices.push_back({std::move(fields[0]), std::filesystem::path(std::move(fields[1]))});
    }
  }
  return notices;
}

}  // namespace tavlin::platform
