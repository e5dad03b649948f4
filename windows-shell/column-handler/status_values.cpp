#include "windows-shell/column-handler/status_values.h"

#include <array>
#include <utility>

#include "base/utf8.h"

namespace tavlin::shell {
namespace {

std::string ascii_case(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
    {"pdf", "PDF"},         {"png", "PNG image"},   {"jpg", "JPEG image"},      {"jpeg", "JPEG image"},
    {"gif", "GIF image"},   {"webp", "WebP image"}, {"xls", "Excel"},           {"xlsx", "Excel"},
    {"doc", "Word"},        {"docx", "Word"},       {"ppt", "PowerPoint"},      {"pptx", "PowerPoint"},
    {"dwg", "AutoCAD drawing"}, {"rvt", "Revit model"}, {"txt", "Text"},        {"mp3", "Audio"},
    {"wav", "Audio"},       {"flac", "Audio"},      {"mp4", "Video"},           {"mov", "Video"},
}};

std::optional<std::string> unless_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string stamp_text(std::string_view status) {
  if (status == "pending") return "Stamping\u2026";
  if (status == "proven" || status == "listed") return "Stamped";
  return {};
}

std::optional<std::string> file_type_text(std::string_view file) {
  std::size_t slash = file.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  std::string extension = ascii_case(name.substr(dot + 1), false);
  for (const auto& [ext, text] : kTypes) {
    if (ext == extension) return std::string(text);
  }
  return ascii_case(extension, true);
}

std::optional<std::string> column_value(DWORD pid, std::string_view status, std::string_view file,
                                        std::string_view also_in, std::string_view sharing) {
  switch (pid) {
    case kStampedPid: return unless_empty(stamp_text(status));
    case kSharedPid: return unless_empty(trim_unicode(sharing));
    case kTypePid: return file_type_text(file);
    case kAlsoInPid: return unless_empty(std::string(also_in));
    default: return std::nullopt;
  }
}

}  // namespace tavlin::shell
