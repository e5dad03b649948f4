#include "app/state/retry_list.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/atomic_replace.h"
#include "base/guarded.h"
#include "core/index/path_keys.h"
#include "platform/system/bounded_json.h"

namespace tavlin::app {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Process-wide because it stands for the one sync-retry.json file: the window command that marks a
// file and the watch loop's send step that takes the list run on two threads. The failures list reads
// without it, as the file is only ever replaced whole.
Guarded<std::monostate>& retry_file_lock() {
  static Guarded<std::monostate> lock("sync-retry.json");
  return lock;
}

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// None when the file is missing; an error when it is there but cannot be read.
std::expected<std::optional<std::string>, std::string> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return std::optional<std::string>{};
    return std::unexpected(ec ? ec.message() : errno_text());
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::unexpected(errno_text());
  return std::optional<std::string>(std::move(bytes).str());
}

}  // namespace

std::vector<std::string> retry_paths(std::string_view bytes) {
  const json doc = platform::parse_json_bounded(bytes);
  std::vector<std::string> paths;
  if (!doc.is_object()) return paths;
  auto list = doc.find("paths");
  if (list == doc.end() || !list->is_array()) return paths;
  for (const json& element : *list) {
    if (element.is_string()) paths.push_back(element.get<std::string>());
  }
  return paths;
}

std::vector<std::string> read_retry_list(const fs::path& data_folder) {
  auto bytes = read_bytes(data_folder / kRetryFileName);
  if (!bytes || !*bytes) return {};
  return retry_paths(**bytes);
}

std::expected<void, std::string> mark_for_retry(const fs::path& data_folder, std::string_view path) {
  auto held = retry_file_lock().lock();
  std::vector<std::string> paths = read_retry_list(data_folder);
  const std::string key = index::path_key(fs::path(std::string(path)));
  bool listed = false;
  for (const std::string& p : paths) listed = listed || index::path_key(fs::path(p)) == key;
  if (!listed) paths.emplace_back(path);

  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) return std::unexpected(ec.message());
  const std::string text = json{{"paths", paths}}.dump(-1, ' ', false, json::error_handler_t::replace);
  if (auto written = atomic_replace(data_folder / kRetryFileName, text); !written)
    return std::unexpected(written.error().message());
  return {};
}

std::expected<std::optional<std::string>, std::string> take_retry_file(const fs::path& data_folder) {
  auto held = retry_file_lock().lock();
  const fs::path file = data_folder / kRetryFileName;
  auto bytes = read_bytes(file);
  if (!bytes || !*bytes) return bytes;
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno_text());
  return bytes;
}

}  // namespace tavlin::app
