/*
 * Edits desktop.ini text line by line and converts it between UTF-8 and the file's encodings. Each
 * edit splits the text into views, copies the lines it keeps into a new list and joins them again,
 * which also turns bare "\n" ends into "\r\n". The marker comments tie the steps together: adding
 * writes a marker above its own line, and a later removal or second icon edit finds its lines by
 * that marker. Section names and keys match without regard to ASCII case, the markers exactly.
 */
#include "app/looks/desktop_ini.h"

#include <vector>

#include "base/text.h"
#include "base/utf8.h"

namespace tavlin::app {

namespace {

using Lines = std::vector<std::string_view>;

// The views point into text, which must outlive them. A final "\n" opens no extra line, so "a\n"
// gives one line, and "\r" is dropped only in front of "\n".
Lines split_lines(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out.append(line).append("\r\n");
  return out;
}

std::string trimmed(std::string_view line) { return trim_unicode(line); }

// A line without "=" is its own key, so a bare "FolderType" matches is_key; has_folder_type
// therefore looks for the "=" itself.
std::string key_of(std::string_view line) {
  const std::size_t equals = line.find('=');
  return trimmed(equals == std::string_view::npos ? line : line.substr(0, equals));
}

bool is_key(std::string_view line, std::string_view key) { return equals_ignoring_ascii_case(key_of(line), key); }

bool is_header(std::string_view line) {
  const std::string text = trimmed(line);
  return !text.empty() && text.front() == '[';
}

bool is_named_header(std::string_view line, std::string_view name) {
  return equals_ignoring_ascii_case(trimmed(line), name);
}

std::string icon_line(std::string_view icon_path) { return "IconResource=" + std::string(icon_path) + ",0"; }

}  // namespace

bool has_folder_type(std::string_view text) {
  for (auto line : split_lines(text))
    if (line.find('=') != std::string_view::npos && is_key(line, "FolderType")) return true;
  return false;
}

std::string add_columns_lines(std::string_view text) {
  const Lines lines = split_lines(text);
  // Looks at every section before anything is built, so a folder type set anywhere leaves the text
  // and its line ends untouched.
  for (auto line : lines)
    if (is_key(line, "FolderType")) return std::string(text);
  std::vector<std::string> out;
  bool inserted = false;
  for (auto line : lines) {
    out.emplace_back(line);
    if (!inserted && is_named_header(line, "[ViewState]")) {
      out.emplace_back(kColumnsMarker);
      out.emplace_back(kFolderTypeLine);
      inserted = true;
    }
  }
  if (!inserted) {
    out.emplace_back("[ViewState]");
    out.emplace_back(kColumnsMarker);
    out.emplace_back(kFolderTypeLine);
  }
  return join_lines(out);
}

std::string remove_columns_lines(std::string_view text) {
  const Lines lines = split_lines(text);
  Lines kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trimmed(lines[i]) == kColumnsMarker) {
      // With the marker on the last line this steps past the end, and the loop condition then
      // stops.
      ++i;  // the line after the marker goes with it
      continue;
    }
    kept.push_back(lines[i]);
  }
  std::vector<std::string> out;
  // A second pass, because a header can be judged empty only once the marker and its line are
  // gone: the next kept line must be missing, blank or another header.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const bool empty_section = i + 1 == kept.size() || trimmed(kept[i + 1]).empty() || is_header(kept[i + 1]);
    if (is_named_header(kept[i], "[ViewState]") && empty_section) continue;
    out.emplace_back(kept[i]);
  }
  return out.empty() ? std::string() : join_lines(out);
}

std::string add_icon_lines(std::string_view text, std::string_view icon_path) {
  const Lines lines = split_lines(text);
  std::vector<std::string> out;
  bool inside = false;
  bool inserted = false;
  for (auto line : lines) {
    if (is_header(line)) {
      // Set anew at every header, so icon keys in other sections are kept. A repeated
      // [.ShellClassInfo] also loses its old icon lines, but only the first one receives the new
      // pair.
      inside = is_named_header(line, "[.ShellClassInfo]");
      out.emplace_back(line);
      if (inside && !inserted) {
        out.emplace_back(kIconMarker);
        out.push_back(icon_line(icon_path));
        inserted = true;
      }
      continue;
    }
    const bool old_icon = is_key(line, "IconFile") || is_key(line, "IconIndex") || is_key(line, "IconResource") ||
                          trimmed(line) == kIconMarker;
    if (inside && old_icon) continue;
    out.emplace_back(line);
  }
  if (!inserted) {
    out.insert(out.begin(), {"[.ShellClassInfo]", std::string(kIconMarker), icon_line(icon_path)});
  }
  return join_lines(out);
}

Bytes encode_utf16_with_bom(std::string_view text) {
  Bytes out{0xFF, 0xFE};
  auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for_each_code_point(text, [&](char32_t c) {
    // Beyond U+FFFF a code point takes two units: U+1F4F7 leaves v = 0xF4F7, which gives 0xD83D
    // and 0xDCF7.
    if (c < 0x10000) return unit(c);
    const std::uint32_t v = c - 0x10000;
    unit(0xD800 + (v >> 10));
    unit(0xDC00 + (v & 0x3FF));
  });
  return out;
}

namespace {

std::string decode_utf16le(std::span<const std::uint8_t> bytes) {
  std::string out;
  // The division drops an odd last byte.
  const std::size_t units = bytes.size() / 2;
  auto at = [&](std::size_t i) -> std::uint32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = at(i);
    // A high half joins only with a low half right after it. Any other half becomes U+FFFD alone,
    // and the next unit is still read on its own.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && at(i + 1) >= 0xDC00 && at(i + 1) < 0xE000) {
      append_utf8(out, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (at(i + 1) - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      append_utf8(out, U'\uFFFD');
    } else {
      append_utf8(out, static_cast<char32_t>(u));
    }
  }
  return out;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string decode_ini_text(std::span<const std::uint8_t> bytes) {
  // The leading mark is cut off before decoding, so it never shows up as a character in the text.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return decode_utf16le(bytes.subspan(2));
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return utf8_lossy(as_text(bytes.subspan(3)));
  }
  return utf8_lossy(as_text(bytes));
}

}  // namespace tavlin::app
