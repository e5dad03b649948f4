#include "core/sync/sync_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace tavlin::sync {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t system_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

void append_line(const std::filesystem::path& file, std::string_view line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write call per line, so lines of two writers on the same file never interleave.
  while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

std::shared_ptr<SyncLog> sync_log_open(const std::filesystem::path& folder) {
  auto log = std::make_shared<SyncLog>();
  log->path = folder / "sync.log";
  return log;
}

std::string utc_timestamp(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86'400);
  const std::int64_t of_day = seconds - days * 86'400;

  // Civil date from a day count, over 400-year eras that start on 0000-03-01.
  const std::int64_t z = days + 719'468;
  const std::int64_t era = floor_div(z, 146'097);
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lldZ", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(of_day / 3600),
                static_cast<long long>(of_day % 3600 / 60), static_cast<long long>(of_day % 60));
  return text;
}

void sync_log_append(SyncLog& log, std::string_view message) noexcept {
  try {
    std::lock_guard held(log.lock);

    std::string line = utc_timestamp(system_seconds());
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    for (char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
    line += '\n';

    std::error_code ec;
    std::filesystem::create_directories(log.path.parent_path(), ec);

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
