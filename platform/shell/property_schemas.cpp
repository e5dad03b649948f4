/*
 * Keeps the registered schemas as a text file with one path per line. Both changes take the same
 * route: check rights, check the file, read the list, edit it in memory, and replace the file only
 * if something changed. The rights check comes first, so a caller without them learns nothing
 * about the path.
 */
#include "platform/shell/property_schemas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/atomic_replace.h"
#include "platform/system/elevation.h"
#include "platform/system/environment.h"

namespace tavlin::platform {
namespace {

std::filesystem::path list_file() { return platform_root() / "property-schemas.txt"; }

bool readable_regular_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang. The type is then read from
  // the open descriptor, so it describes the very file that was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

// Removing a list that does not exist is a success too: remove answers false but sets no error.
std::int32_t write_list(const std::vector<std::string>& paths) {
  std::error_code ec;
  // A list of nothing is no list: removal leaves no empty file behind.
  if (paths.empty()) return std::filesystem::remove(list_file(), ec) || !ec ? 0 : kSchemaWriteFailed;
  std::string text;
  for (const auto& p : paths) text += p + "\n";
  // The result is not looked at here; if the folder is still missing, the replace below fails and
  // reports it.
  std::filesystem::create_directories(platform_root(), ec);
  return atomic_replace(list_file(), text) ? 0 : kSchemaWriteFailed;
}

// Checks the rights and the file, then changes the list with `change`.
template <class Change>
std::int32_t change_list(const std::filesystem::path& schema, Change change) {
  if (!is_elevated()) return kSchemaAccessDenied;
  if (!readable_regular_file(schema)) return kSchemaFileNotFound;
  auto paths = registered_property_schemas();
  // One spelling per file lets plain text comparison find it: "/a/b/../x" and "/a/x" are both
  // stored as "/a/x".
  const std::string text = std::filesystem::absolute(schema).lexically_normal().string();
  if (!change(paths, text)) return 0;
  return write_list(paths);
}

}  // namespace

std::int32_t register_property_schema(const std::filesystem::path& schema) {
  return change_list(schema, [](std::vector<std::string>& paths, const std::string& text) {
    if (std::find(paths.begin(), paths.end(), text) != paths.end()) return false;
    paths.push_back(text);
    return true;
  });
}

std::int32_t unregister_property_schema(const std::filesystem::path& schema) {
  return change_list(schema, [](std::vector<std::string>& paths, const std::string& text) {
    const auto before = paths.size();
    std::erase(paths, text);
    return paths.size() != before;
  });
}

std::vector<std::string> registered_property_schemas() {
  std::ifstream in(list_file());
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) paths.push_back(line);
  return paths;
}

}  // namespace tavlin::platform
