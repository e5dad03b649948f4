#include "app/explorer/sparse_package.h"

#include <sys/stat.h>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/system/environment.h"

namespace tavlin::app {

namespace {

constexpr std::string_view kNotAvailable = "PowerShell is not available on this system";

// The first line that is not blank, cut to 300 characters, or "no message".
std::string first_line(std::string_view output) {
  while (!output.empty()) {
    auto end = output.find('\n');
    auto line = trim_unicode(output.substr(0, end));
    if (!line.empty()) return cut_code_points(line, 300);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return "no message";
}

std::filesystem::path package_file_of(const std::filesystem::path& install_folder) {
  return install_folder / "shell" / "OrvikFilesContextMenu.msix";
}

// A regular file larger than 1,024 bytes, not reached through a link.
bool usable_package_file(const std::filesystem::path& file) {
  struct stat facts {};
  return lstat(file.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 1024;
}

}  // namespace

std::expected<PowerShellResult, std::string> run_powershell(std::string_view command,
                                                            const platform::RunLimits& limits) {
  auto program = platform::env_var(kPowerShellEnvVar);
  if (!program || !std::filesystem::path(*program).is_absolute()) return std::unexpected(std::string(kNotAvailable));
  auto run = platform::run_with_limits(
      *program, {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", std::string(command)},
      limits);
  if (!run) return std::unexpected(run.error());
  if (run->timed_out) return PowerShellResult{false, "PowerShell did not finish in 60 seconds"};
  return PowerShellResult{run->exit_code == 0, trim_unicode(utf8_lossy(run->out + run->err))};
}

std::string ps_quote(std::string_view text) {
  // The apostrophe and the four single quotation marks U+2018..U+201B all end a literal.
  static constexpr std::string_view kMarks[] = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};
  std::string quoted = "'";
  for (std::size_t i = 0; i < text.size();) {
    bool mark = false;
    for (auto m : kMarks) {
      if (text.substr(i).starts_with(m)) {
        quoted.append(m).append(m);
        i += m.size();
        mark = true;
        break;
      }
    }
    if (!mark) quoted.push_back(text[i++]);
  }
  return quoted + "'";
}

std::string package_query_command() {
  return "$p = Get-AppxPackage -Name " + ps_quote(kSparsePackageName) + " ; if ($p) { $p.PackageFullName }";
}

std::string package_remove_command() {
  return "$ErrorActionPreference='Stop'; Get-AppxPackage -Name " + ps_quote(kSparsePackageName) +
         " | Remove-AppxPackage";
}

std::string package_add_command(const std::filesystem::path& package_file, const std::filesystem::path& external) {
  return "$ErrorActionPreference='Stop'; Add-AppxPackage -Path " + ps_quote(package_file.string()) +
         " -ExternalLocation " + ps_quote(external.string()) + " -ForceUpdateFromAnyVersion";
}

bool sparse_package_installed() {
  auto result = run_powershell(package_query_command());
  return result && result->success && !result->output.empty();
}

std::optional<std::string> remove_sparse_package() {
  if (!sparse_package_installed()) return std::nullopt;
  auto result = run_powershell(package_remove_command());
  if (!result) return "sparse package: could not remove it: " + result.error();
  if (result->success) return "sparse package: removed";
  return "sparse package: could not remove it: " + first_line(result->output);
}

SparseAdd add_sparse_package(const std::filesystem::path& install_folder) {
  auto file = package_file_of(install_folder);
  if (install_folder.empty() || !usable_package_file(file)) return {SparseAdd::Kind::NoPackageFile, {}};
  auto result = run_powershell(package_add_command(file, install_folder / "shell"));
  if (!result) return {SparseAdd::Kind::Failed, result.error()};
  if (result->success) return {SparseAdd::Kind::Added, {}};
  return {SparseAdd::Kind::Failed, first_line(result->output)};
}

}  // namespace tavlin::app
