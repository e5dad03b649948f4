/*
 * Runs a desktop picker as a child process and turns its printed answer into paths. Both public
 * calls prepare one argument list per tool, and the shared steps choose the tool, run it and sort
 * the exit codes into an answer, a cancel or an error. Results are nested: the outer layer tells
 * whether the picker worked, the inner one whether the person chose something. Printed text is
 * checked before it becomes a path, since a picker may also print something that is not local.
 */
#include "platform/shell/folder_picker.h"

#include <sys/stat.h>

#include "platform/system/child_process.h"

namespace tavlin::platform {

namespace {

struct Picker {
  std::filesystem::path program;
  std::vector<std::string> args;
};

struct PickerArgs {
  std::string noun;  // "folder picker" or "file picker"
  const char* override_env;
  std::vector<std::string> zenity;
  std::vector<std::string> kdialog;
};

std::expected<Picker, std::string> choose_picker(const std::string& title, PickerArgs args) {
  if (!title.empty()) {
    args.zenity.push_back("--title=" + title);
    // The title goes in front because kdialog takes the start folder as the word after its mode:
    // "--title", "Choose", "--getexistingdirectory", "/home". Zenity's options carry their own
    // names, so there the title can go last.
    args.kdialog.insert(args.kdialog.begin(), {"--title", title});
  }
  if (const char* set = std::getenv(args.override_env); set && *set) {
    auto program = program_from(args.override_env, "");
    // A bad override ends the search here; the installed pickers are not tried in its place.
    if (!program) return std::unexpected(program.error());
    return Picker{*program, args.zenity};
  }
  if (auto found = find_program("zenity")) return Picker{*found, args.zenity};
  if (auto found = find_program("kdialog")) return Picker{*found, args.kdialog};
  return std::unexpected("No " + args.noun + " is available on this computer (zenity or kdialog).");
}

// The picker's printed answer, none when the person cancelled.
std::expected<std::optional<std::string>, std::string> run_picker(const std::string& title, PickerArgs args) {
  // Copied now because the arguments are moved away on the next line, and the failure text below
  // still needs the noun.
  const std::string noun = args.noun;
  auto picker = choose_picker(title, std::move(args));
  if (!picker) return std::unexpected(picker.error());
  auto ran = run_program(picker->program, picker->args, {.input = std::nullopt, .capture_output = true});
  if (!ran) return std::unexpected(ran.error());
  // Both pickers answer 1 when the person cancels.
  if (ran->exit_code == 1) return std::nullopt;
  if (ran->exit_code != 0) return std::unexpected("the " + noun + " failed (exit " + std::to_string(ran->exit_code) + ")");
  return ran->output;
}

// Strips the whole run of line ends, so "/a\r\n" becomes "/a". Spaces stay, as they can belong to
// a name.
void drop_line_ends(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// stat follows symbolic links, so a link to a regular file passes while a folder, a dangling link
// or a pipe does not.
bool names_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(
    const std::string& title, const std::optional<std::filesystem::path>& start) {
  PickerArgs args{"folder picker", "TAVLIN_FOLDER_PICKER", {"--file-selection", "--directory"}, {"--getexistingdirectory"}};
  if (start) {
    // zenity opens inside a folder named with a trailing slash.
    args.zenity.push_back("--filename=" + (*start / "").string());
    args.kdialog.push_back(start->string());
  }
  auto answer = run_picker(title, std::move(args));
  if (!answer) return std::unexpected(answer.error());
  if (!*answer) return std::nullopt;
  std::string chosen = std::move(**answer);
  drop_line_ends(chosen);
  std::filesystem::path folder(chosen);
  if (chosen.empty() || !folder.is_absolute()) return std::nullopt;  // not a local path
  return folder;
}

std::expected<std::vector<std::filesystem::path>, std::string> pick_files(const std::string& title) {
  auto answer = run_picker(title, {"file picker", "TAVLIN_FILE_PICKER", {"--file-selection", "--multiple", "--separator=\n"},
                                   {"--getopenfilename", "--multiple", "--separate-output"}});
  if (!answer) return std::unexpected(answer.error());
  std::vector<std::filesystem::path> files;
  if (!*answer) return files;
  // A view into the answer's own string, which therefore has to outlive the loop.
  std::string_view rest = **answer;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string line(rest.substr(0, end));
    // A last line without a line end is still read: "/a\n/b" gives "/a", then "/b" with nothing
    // left.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    drop_line_ends(line);
    const std::filesystem::path file(line);
    if (!line.empty() && file.is_absolute() && names_regular_file(file)) files.push_back(file);
  }
  return files;
}

}  // namespace tavlin::platform
