#include "core/sync/sync_log.h"

#include <fcntl.h>

#include <system_error>

#include "base/clock.h"
#include "base/unique_fd.h"

namespace tavlin::sync {

namespace {

void append_line(const std::filesystem::path& file, std::string_view line) {
  auto fd = UniqueFd::open(file, O_WRONLY | O_APPEND | O_CREAT, 0644);
  // One write per line (appends of a regular file are not cut short), so lines of two writers on
  // the same file never interleave.
  if (fd) (void)fd->write_all(line);
}

}  // namespace

std::shared_ptr<SyncLog> sync_log_open(const std::filesystem::path& folder) {
  auto log = std::make_shared<SyncLog>();
  log->path = folder / "sync.log";
  return log;
}

std::string utc_timestamp(std::int64_t seconds) { return utc_text(seconds, ' '); }

void sync_log_append(SyncLog& log, std::string_view message) noexcept {
  try {
    std::string line = utc_timestamp(now_unix());
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    for (char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
    line += '\n';

    std::error_code ec;
    std::filesystem::create_directories(log.path.parent_path(), ec);

    // The size check, the rotation and the append stay under one lock: two writers that both saw
    // a full log would otherwise both rotate, and the second would push the first one's fresh
    // lines out with the old log.
    std::lock_guard held(log.lock);
    std::uint64_t size = std::filesystem::file_size(log.path, ec);
    if (ec) size = 0;
    if (size + line.size() > log.cap) {
      auto rotated = log.path;
      rotated.replace_extension("log.1");
      std::filesystem::remove(rotated, ec);
      std::filesystem::rename(log.path, rotated, ec);
    }
    append_line(log.path, line);
  } catch (...) {
    // Out of memory or a failing lock: the line is lost, the caller goes on.
  }
}

}  // namespace tavlin::sync
