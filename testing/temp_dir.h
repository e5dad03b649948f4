// A fresh folder under the system temp folder, removed with everything in it when the owner goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::testing {

class TempDir {
 public:
  TempDir();
  // Under the given folder instead, such as a memory-backed one where a test writes thousands of files.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Writes the bytes to the file, creating its parent folders.
void write_file(const std::filesystem::path& file, std::string_view bytes);
std::string read_file(const std::filesystem::path& file);
// The names of the folder's entries, sorted.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

}  // namespace tavlin::testing
