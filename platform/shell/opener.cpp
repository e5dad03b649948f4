/*
 * Passes an address or a checked path to the handler program and watches it briefly for an early
 * failure. The echo stream is shared by the whole process and decides whether a handler's failure
 * reaches the caller of open_url; open_path ignores it.
 */
#include "platform/shell/opener.h"

#include <atomic>

#include "base/output_line.h"
#include "platform/system/child_process.h"

namespace tavlin::platform {

namespace {

// A handler with nothing to open the address with ends at once with an error; one that opens it
// returns or goes on running. Only the first second is watched.
constexpr std::chrono::milliseconds kHandlerGrace{1000};

std::expected<void, std::string> open_with_handler(const std::string& target) {
  auto opener = program_from("TAVLIN_OPENER", "xdg-open");
  if (!opener) return std::unexpected(opener.error());
  auto started = spawn_detached_within(*opener, {target}, kHandlerGrace);
  if (!started) return std::unexpected(started.error());
  // An empty result means the handler was still running when the second was up, which counts as
  // opened. A negative code is worded as "was stopped".
  if (*started && (*started)->exit_code != 0) {
    const std::string how = (*started)->exit_code < 0 ? "was stopped" : "ended with exit " + std::to_string((*started)->exit_code);
    return std::unexpected(opener->filename().string() + " could not open it (it " + how + ")");
  }
  return {};
}


// The stream is borrowed: whoever sets it must keep it open until it is replaced or set to null.
std::atomic<std::FILE*>& echo_out() {
  static std::atomic<std::FILE*> out{nullptr};
  return out;
}

}  // namespace

void echo_opened_addresses(std::FILE* out) { echo_out().store(out); }

std::expected<void, std::string> open_url(std::string_view url) {
  if (url.empty()) return std::unexpected("there is no address to open");
  // Loaded once, so printing and forgiving a failure follow the same setting even if another
  // thread changes it during the call.
  std::FILE* echo = echo_out().load();
  if (echo != nullptr) write_line(echo, "open: " + std::string(url));
  auto opened = open_with_handler(std::string(url));
  if (echo != nullptr) return {};
  return opened;
}

std::expected<void, std::string> open_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::unexpected("not an absolute path: " + path.string());
  std::error_code ec;
  // A path whose existence cannot be determined is refused as well, since the lookup then answers
  // false.
  if (!std::filesystem::exists(path, ec)) return std::unexpected("no such file or folder: " + path.string());
  return open_with_handler(path.lexically_normal().string());
}

}  // namespace tavlin::platform
