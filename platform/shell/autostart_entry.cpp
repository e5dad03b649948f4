#include "platform/shell/autostart_entry.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_replace.h"
#include "base/utf8.h"

namespace tavlin::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The desktop's own off switches, which a rewrite keeps.
std::vector<std::string> kept_switches(const fs::path& entry) {
  std::ifstream in(entry);
  std::vector<std::string> kept;
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim_unicode(std::string_view(line).substr(0, equals));
    const std::string value = trim_unicode(std::string_view(line).substr(equals + 1));
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      kept.push_back(key + "=" + value);
    }
  }
  return kept;
}

}  // namespace

std::optional<fs::path> autostart_entry_path(std::string_view identifier) {
  auto config = absolute_env("XDG_CONFIG_HOME");
  if (!config) {
    auto home = absolute_env("HOME");
    if (!home) return std::nullopt;
    config = *home / ".config";
  }
  return *config / "autostart" / (std::string(identifier) + ".desktop");
}

std::optional<std::string> desktop_exec_argument(std::string_view argument) {
  if (!is_valid_utf8(argument) || has_control_character(argument)) return std::nullopt;
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  // The value is a string of the key file too, where a backslash is written twice.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::expected<void, std::string> write_autostart_entry(std::string_view identifier, std::string_view name,
                                                       const fs::path& program, const std::vector<std::string>& arguments) {
  const auto entry = autostart_entry_path(identifier);
  if (!entry) return {};
  auto exec = desktop_exec_argument(program.string());
  if (!exec) return std::unexpected(std::string(kAutostartPathRefused));
  for (const auto& argument : arguments) *exec += " " + argument;
  std::ostringstream text;
  text << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << *exec << "\nTerminal=false\n";
  for (const auto& kept : kept_switches(*entry)) text << kept << "\n";
  std::error_code error;
  fs::create_directories(entry->parent_path(), error);
  if (error) return std::unexpected(error.message());
  if (auto written = atomic_replace(*entry, text.str()); !written) return std::unexpected(written.error().message());
  return {};
}

std::expected<void, std::string> remove_autostart_entry(std::string_view identifier) {
  const auto entry = autostart_entry_path(identifier);
  if (!entry) return {};
  std::error_code error;
  fs::remove(*entry, error);
  // Nothing to remove when the folder is missing or is not a folder.
  if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
    return std::unexpected(error.message());
  }
  return {};
}

}  // namespace tavlin::platform
