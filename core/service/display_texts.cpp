#include "core/service/display_texts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "core/index/path_keys.h"

namespace tavlin::service {
namespace {

constexpr std::string_view kLabelSeparator = " / ";
constexpr std::uint64_t kFiletimeOfUnixEpoch = 116444736000000000ULL;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for_each_code_point(text, [&out](char32_t c) { out.push_back(c); });
  return out;
}

// White space runs from `start` on become single spaces, ends dropped; then the first `limit`
// characters, trimmed again since the cut can end on a space.
std::string collapse_and_cut(const std::u32string& text, std::size_t start, std::size_t limit) {
  std::u32string joined;
  bool gap = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (is_unicode_space(text[i])) {
      gap = !joined.empty();
      continue;
    }
    if (gap) joined.push_back(U' ');
    gap = false;
    joined.push_back(text[i]);
  }
  if (joined.size() > limit) joined.resize(limit);
  while (!joined.empty() && is_unicode_space(joined.back())) joined.pop_back();
  std::string out;
  for (const char32_t c : joined) append_utf8(out, c);
  return out;
}

std::string forward_slashes(std::string text) {
  for (auto& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto found = text.find(separator, start);
    if (found == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
}

std::string join_non_empty(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    if (!out.empty()) out += kLabelSeparator;
    out += piece;
  }
  return out;
}

// The last part of a path written in either separator, or none: "D:\", "/", "" and ".." have none.
std::optional<std::string> last_part(std::string text) {
  text = forward_slashes(std::move(text));
  while (!text.empty() && text.back() == '/') text.pop_back();
  const auto slash = text.rfind('/');
  std::string part = slash == std::string::npos ? text : text.substr(slash + 1);
  const bool drive = slash == std::string::npos && part.size() == 2 && part[1] == ':' &&
                     is_ascii_letter(static_cast<unsigned char>(part[0]));
  if (part.empty() || part == ".." || part == "." || drive) return std::nullopt;
  return part;
}

// The parent folder's text, the way a path's parent is written (the file name and its separator
// cut off; "/" stays for a file in the top folder).
std::string parent_text(const std::string& file_text) {
  const auto slash = file_text.find_last_of("/\\");
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return file_text.substr(0, 1);
  // A drive root keeps its separator: C:\a.jpg has the parent C:\.
  if (slash == 2 && file_text[1] == ':') return file_text.substr(0, 3);
  return file_text.substr(0, slash);
}

std::optional<std::int64_t> whole_seconds_since_1970(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  if (since < decltype(since)::zero()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace

std::string time_text(std::int64_t unix_seconds) { return utc_text(unix_seconds, 'T'); }

std::string clean_text(std::string_view text, std::size_t limit) {
  std::u32string chars = code_points(text);
  for (auto& c : chars) {
    if (c == U'/' || c == U'\\' || is_control(c)) c = U' ';
  }
  std::size_t start = 0;
  while (start < chars.size() && is_unicode_space(chars[start])) ++start;
  if (start + 1 < chars.size() && is_ascii_letter(chars[start]) && chars[start + 1] == U':') start += 2;
  return collapse_and_cut(chars, start, limit);
}

std::string clean_label_path(std::string_view text) {
  std::vector<std::string> pieces;
  for (const auto piece : split(text, kLabelSeparator)) pieces.push_back(clean_text(piece, kLabelLimit));
  return join_non_empty(pieces);
}

std::string clean_folder_label(std::string_view text) {
  std::u32string chars = code_points(text);
  for (auto& c : chars) {
    if (c == U'/' || c == U'\\') c = U' ';
  }
  const std::size_t start = chars.size() >= 2 && is_ascii_letter(chars[0]) && chars[1] == U':' ? 2 : 0;
  std::string label = collapse_and_cut(chars, start, kLabelLimit);
  return label.empty() ? std::string("Folder") : label;
}

std::string folder_label_for_path(const std::filesystem::path& folder) {
  return clean_folder_label(last_part(index::path_text(folder)).value_or(std::string()));
}

std::string folder_display_path(const std::filesystem::path& file, std::span<const WatchedRoot> roots) {
  const std::string key = index::path_key(file);
  const WatchedRoot* chosen = nullptr;
  std::size_t chosen_length = 0;
  for (const auto& root : roots) {
    const std::string root_key = index::path_key(root.path);
    if (!index::is_under_root(root_key, key)) continue;
    if (chosen == nullptr || root_key.size() >= chosen_length) {
      chosen = &root;
      chosen_length = root_key.size();
    }
  }

  const std::string parent = parent_text(index::path_text(file));
  std::vector<std::string> pieces;
  if (chosen != nullptr) {
    pieces.push_back(clean_text(chosen->label, kLabelLimit));
    const auto root_parts = split(forward_slashes(index::path_text(chosen->path)), "/").size();
    const std::string parent_forward = forward_slashes(parent);
    const auto parent_parts = split(parent_forward, "/");
    for (std::size_t i = root_parts; i < parent_parts.size(); ++i)
      pieces.push_back(clean_text(parent_parts[i], kLabelLimit));
  } else if (const auto own = last_part(parent)) {
    pieces.push_back(clean_text(*own, kLabelLimit));
  }
  return join_non_empty(pieces);
}

std::string folder_display_path(const std::filesystem::path& file, std::span<const index::WatchedFolder> roots) {
  std::vector<WatchedRoot> plain;
  plain.reserve(roots.size());
  for (const auto& root : roots) plain.push_back(WatchedRoot{root.path, root.label});
  return folder_display_path(file, std::span<const WatchedRoot>(plain));
}

std::optional<std::int64_t> time_result_to_unix(
    const std::expected<std::chrono::system_clock::time_point, std::error_code>& result) {
  if (!result) return std::nullopt;
  return whole_seconds_since_1970(*result);
}

std::int64_t filetime_to_unix(std::uint64_t filetime) {
  if (filetime < kFiletimeOfUnixEpoch) return 0;
  return static_cast<std::int64_t>((filetime - kFiletimeOfUnixEpoch) / 10000000ULL);
}

std::optional<std::int64_t> created_if_unchanged(const std::filesystem::path& file, std::uint64_t size,
                                                 std::int64_t modified_unix) {
  struct statx details {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &details) != 0)
    return std::nullopt;
  if (details.stx_size != size) return std::nullopt;
  const std::int64_t modified = details.stx_mtime.tv_sec < 0 ? 0 : details.stx_mtime.tv_sec;
  if (modified != modified_unix) return std::nullopt;
  // Not every file system keeps a creation time.
  if ((details.stx_mask & STATX_BTIME) == 0 || details.stx_btime.tv_sec < 0) return std::nullopt;
  return details.stx_btime.tv_sec;
}

}  // namespace tavlin::service
