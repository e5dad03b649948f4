/*
 * Reads the whole log into memory, separates the test lines from the rest, and then rewrites or
 * deletes the file only if something was dropped.
 */
#include "windows-shell/explorer-snap/fault_log_cleaner.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"

namespace tavlin::shell {

std::size_t clean_fault_log(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return 0;
  std::vector<std::string> kept;
  std::size_t dropped = 0;
  std::string text = buffer.str();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    // The carriage return is cut from kept lines too, so a rewritten log ends its lines in a plain
    // newline, including a last line that had none.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trim_unicode(line) == "panic in test") ++dropped;
    else kept.push_back(std::move(line));
  }
  // Without a match the file is not opened for writing and keeps its exact bytes.
  if (dropped == 0) return 0;
  std::error_code ignored;
  if (kept.empty()) {
    std::filesystem::remove(path, ignored);
    return dropped;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& line : kept) out << line << '\n';
  return dropped;
}

}  // namespace tavlin::shell
