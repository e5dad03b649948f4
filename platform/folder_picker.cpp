/*
 * Asks the person for a folder by running an external dialog program and reading the path it
 * prints. choose_picker settles the program and its arguments, and pick_folder runs it and sorts
 * the result into a folder, no choice or an error.
 */
#include "platform/folder_picker.h"

#include "platform/child_process.h"

namespace tavlin::platform {

namespace {

struct Picker {
  std::filesystem::path program;
  std::vector<std::string> args;
};

std::expected<Picker, std::string> choose_picker(const std::string& title) {
  std::vector<std::string> zenity{"--file-selection", "--directory"};
  if (!title.empty()) zenity.push_back("--title=" + title);
  // An empty variable counts as unset. Once it is set, a program that can't be used is an error,
  // with no fallback to the installed pickers.
  if (const char* set = std::getenv("TAVLIN_FOLDER_PICKER"); set && *set) {
    auto program = program_from("TAVLIN_FOLDER_PICKER", "");
    if (!program) return std::unexpected(program.error());
    return Picker{*program, zenity};
  }
  if (auto found = find_program("zenity")) return Picker{*found, zenity};
  if (auto found = find_program("kdialog")) {
    std::vector<std::string> args{"--getexistingdirectory"};
    // The title goes in front because kdialog would read a word after --getexistingdirectory as
    // the start folder.
    if (!title.empty()) args.insert(args.begin(), {"--title", title});
    return Picker{*found, args};
  }
  return std::unexpected("no folder picker is installed (zenity or kdialog)");
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(const std::string& title) {
  auto picker = choose_picker(title);
  if (!picker) return std::unexpected(picker.error());
  auto ran = run_program(picker->program, picker->args, {.input = std::nullopt, .capture_output = true});
  if (!ran) return std::unexpected(ran.error());
  std::string chosen = ran->output;
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  // Both pickers answer 1 when the person cancels.
  if (ran->exit_code == 1 || (ran->exit_code == 0 && chosen.empty())) return std::nullopt;
  if (ran->exit_code != 0) return std::unexpected("the folder picker failed (exit " + std::to_string(ran->exit_code) + ")");
  std::filesystem::path folder(chosen);
  if (!folder.is_absolute()) return std::nullopt;  // not a local path
  return folder;
}

}  // namespace tavlin::platform
