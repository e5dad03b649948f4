// The file access the reader and the logs need, behind one small seam so that each platform opens
// files its own way (on Windows with read, write and delete sharing, so the program's rename is never
// blocked).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::shell {

// What tells one version of a file from the next: two publishes in one second can leave the same
// slot digit with new content, but never the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileContent {
  std::string bytes;
  FileIdentity identity;
};

inline constexpr std::uint64_t kMaxSnapshotBytes = std::uint64_t{1} << 30;

// Paths cross from UTF-8 text here (on Windows through UTF-16, never the ANSI code page).
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);
// LOCALAPPDATA, or none when it is not set.
std::optional<std::string> local_app_data();
bool file_exists(const std::filesystem::path& path);

// The identity of the file at the path, or none.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);
// The whole file with the identity of what was read; none when it cannot be read or is over `limit`
// bytes (then nothing is read).
std::optional<FileContent> read_file_content(const std::filesystem::path& path, std::uint64_t limit);
// The file's first byte, or none.
std::optional<char> read_first_byte(const std::filesystem::path& path);
// Appends the text in one write, creating the file; failures are dropped.
void append_line(const std::filesystem::path& path, std::string_view text);

}  // namespace tavlin::shell
