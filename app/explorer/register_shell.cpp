/*
 * Brings what Explorer shows of the program in line with the switches stored in the local index,
 * telling the report how it went. The switches are read once, into a value that the later steps
 * share, so a whole run acts on the same settings. A step that fails is reported and the next one
 * still runs; only a missing data folder ends the run early. The navigation-pane step also hands
 * back an answer that is kept until the end, where it decides on the folder notice and the closing
 * advice. Shell notices follow all registrations, so Explorer looks again when the keys are in
 * place.
 */
#include "app/explorer/register_shell.h"

#include "app/explorer/machine_registration.h"
#include "app/explorer/nav_entry.h"
#include "app/explorer/sidebar.h"
#include "app/explorer/sparse_package.h"
#include "app/explorer/tavlin_verbs.h"
#include "app/state/program_paths.h"
#include "app/state/sync_wire.h"
#include "core/index/index_db.h"
#include "platform/shell/shell_notices.h"
#include "platform/system/elevation.h"
#include "windows-shell/explorer-snap/fault_log_cleaner.h"
#include "windows-shell/explorer-snap/shell_logs.h"

namespace tavlin::app {

namespace {

struct Switches {
  bool shell = true;
  bool menu = true;
  bool left_pane = true;
  // Stays false when the index does not open; the other fields then keep the defaults given here.
  bool index_opened = false;
  std::filesystem::path tavlin_folder = default_sync_folder();
};

// An index that cannot be opened leaves everything switched on with the default folder, so the run
// still registers instead of stopping.
Switches read_switches(const std::filesystem::path& data_folder) {
  Switches switches;
  auto index = index::open_index(data_folder / "local-index.sqlite3");
  if (!index) return switches;
  switches.index_opened = true;
  switches.shell = switch_on(*index, "explorer_shell");
  switches.menu = switch_on(*index, "explorer_menu");
  switches.left_pane = switch_on(*index, "explorer_leftpane");
  switches.tavlin_folder = read_sync_folder(*index);
  return switches;
}

// Answers whether the entry was new here, or none when the step did not run.
std::optional<bool> register_left_pane(const Switches& switches, const std::filesystem::path& data_folder,
                                       ShellReport& report) {
  auto sidebar = make_sidebar();
  if (!sidebar) return std::nullopt;
  sidebar_with_target(*sidebar, switches.tavlin_folder);
  // A pane that is switched off ends the step with no report line, and the empty answer keeps the
  // caller from sending a folder notice.
  if (!switches.left_pane && switches.index_opened) return std::nullopt;
  // Asked before the entry is added, because afterwards a fresh entry could not be told from one
  // that was already there.
  const bool current = nav_entry_current(sidebar->clsid, sidebar_target(*sidebar));
  if (auto added = add_sidebar_entry(*sidebar, data_folder); !added) {
    report.report_line("sidebar: could not register the entry: " + added.error());
  } else {
    report.report_line("sidebar: Tavlin entry points at " + switches.tavlin_folder.string() + " (" +
                       (current ? "already current" : "new here") + ")");
    report.report_line(*added);
  }
  return !current;
}

void register_extensions(const Switches& switches, const ShellRunInput& input, ShellReport& report) {
  const auto line = [&](std::string_view text) { report.report_line(text); };
  // Called with the switches off as well: the off values are what take earlier registrations of
  // the extensions away.
  const auto menu = register_user_extensions({switches.shell, switches.menu, input.install_folder, input.program},
                                             user_add_verb(), {line, line});
  std::string menu_word = "off";
  if (switches.menu) {
    // The answer is unwrapped twice, since the call may fail and may also succeed without an
    // outcome. With the switch off the word stays "off", whatever came back.
    const bool registered = menu && *menu &&
                            ((*menu)->kind == OutcomeKind::Registered || (*menu)->kind == OutcomeKind::AlreadyCurrent);
    menu_word = registered ? "registered" : "not registered";
  }
  report.report_line(std::string("shell: columns ") + (switches.shell ? "on" : "off") + ", right-click menu " +
                     menu_word);
}

void register_machine_wide(const ShellRunInput& input, ShellReport& report) {
  const bool badges = badges_registered(true);
  if (badges && columns_registered()) {
    report.report_line("badges: already registered");
    report.report_line("columns: already registered");
  } else if (platform::is_user_an_admin()) {
    // Reached when at least one of the two is missing. With badges present and columns absent, the
    // badges are only reported and the columns are registered.
    report.report_line(badges ? std::string("badges: already registered") : register_badges(input.install_folder));
    report.report_line(register_columns(input.install_folder, SchemaCalls::platform()));
  } else {
    report.report_line(
        "badges and columns: need administrator rights; turn them on in Settings > File Explorer and Windows will ask");
  }
}

void register_package(const ShellRunInput& input, ShellReport& report) {
  const auto added = add_sparse_package(input.install_folder);
  switch (added.kind) {
    case SparseAdd::Kind::Added:
      report.report_line("sparse package: registered (Tavlin is on the first right-click menu)");
      return;
    case SparseAdd::Kind::NoPackageFile:
      report.report_line("sparse package: this install has none; the right-click menu stays under Show more options");
      return;
    case SparseAdd::Kind::Failed:
      report.report_line("sparse package: Windows refused it (" + added.failure +
                         "); the right-click menu stays under Show more options");
      return;
  }
}

void clean_test_faults(ShellReport& report) {
  const auto fault_log = shell::fault_log_path();
  if (!fault_log) return;
  // A log with nothing to drop adds no line, so an ordinary run does not mention it.
  if (auto dropped = shell::clean_fault_log(*fault_log); dropped > 0) {
    report.report_line("fault log: removed " + std::to_string(dropped) + " line(s) left by unit tests");
  }
}

}  // namespace

// The check, the registration and the removal have to use the same prefix, or they would speak of
// different keys.
AddVerbOperations user_add_verb() {
  return {[](const std::filesystem::path& program) { return verbs_are_current("", program); },
          [](const std::filesystem::path& program) { return register_add_verb("", program); },
          [] { return remove_verbs(""); }};
}

void register_shell(const ShellRunInput& input, ShellReport& report) {
  // Each run starts its log afresh. This has to precede the first report line, which would
  // otherwise be deleted with the old file; a log that cannot be removed does not stop the run.
  if (report.log_file) {
    std::error_code ignored;
    std::filesystem::remove(*report.log_file, ignored);
  }
  report.report_line("started");
  const auto data_folder = resolve_data_folder();
  if (!data_folder) {
    report.report_line("no app-data directory: nothing to do");
    return;
  }
  const auto switches = read_switches(*data_folder);
  const auto left_pane_new = register_left_pane(switches, *data_folder, report);
  register_extensions(switches, input, report);
  // Switched off, this step and the next are merely skipped: unlike register_extensions, they take
  // nothing away.
  if (switches.shell) register_machine_wide(input, report);
  if (switches.menu) register_package(input, report);
  clean_test_faults(report);
  (void)platform::notify_assoc_changed();
  // Tests whether there is an answer, not what it is. An entry that was already current answers
  // false and still gets the folder notice; a step that did not run answers none and gets neither
  // this nor the advice below.
  if (left_pane_new) (void)platform::notify_dir_updated(switches.tavlin_folder);
  report.report_line("explorer: told the shell the namespace changed (Explorer was not stopped or restarted)");
  if (left_pane_new.value_or(false)) {
    report.report_line(
        "explorer: the left-pane entry is new; it shows the next time File Explorer starts, or after sign-out and in");
  }
  report.report_line("done");
}

}  // namespace tavlin::app
