/*
 * Finds seams that were left empty and refuses the start when there are any. Each overload of
 * unconnected_seams turns one structure into the names of its empty members; the caller joins
 * those lists and hands them to require_connected, which reports them and gives the verdict. The
 * start-up steps skip many empty seams quietly, so this check is what makes such a gap visible.
 * The size checks at compile time tie the hand-written lists to the structures.
 */
#include "app/program/start_up_check.h"

#include <utility>

namespace tavlin::app {
namespace {

// Every seam is one std::function; a new one that is not listed below fails this count.
constexpr std::size_t kSeamSize = sizeof(std::function<void()>);
// A nineteenth function makes the structure larger than 18 seams and the build stops. Raise the
// number only together with a new entry in the list, or the check passes while the seam goes
// unreported.
static_assert(sizeof(StartUpSeams) == 18 * kSeamSize, "list the new start-up seam in unconnected_seams");
// The groups are measured one by one, not CommandSeams as a whole, so a new group needs a count
// here and a list of its own below.
static_assert(sizeof(SyncLoopSeam) == 1 * kSeamSize && sizeof(AccountSeam) == 6 * kSeamSize &&
                  sizeof(FoldersSeam) == 5 * kSeamSize && sizeof(UiSeam) == 9 * kSeamSize,
              "list the new command seam in unconnected_seams");
// Of the watch context only the steps are counted. A member added directly to WatchContext has to
// be listed by hand.
static_assert(sizeof(LoopSteps) == 6 * kSeamSize, "list the new watch-loop step in unconnected_seams");

using Listed = std::vector<std::pair<std::string_view, bool>>;

// Keeps the order of the list and joins group and name as they stand, so the group must bring its
// own dot: "ui." and an empty gear_menu give "ui.gear_menu". The views in the list point at string
// literals, and the result holds copies.
std::vector<std::string> empty_of(std::string_view group, const Listed& listed) {
  std::vector<std::string> names;
  for (const auto& [name, filled] : listed)
    if (!filled) names.push_back(std::string(group) + std::string(name));
  return names;
}

void append(std::vector<std::string>& to, std::vector<std::string> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

// These names carry no group prefix. The conversion to bool is written out because std::function
// allows it only explicitly; it tells whether a target is set and does not call it.
std::vector<std::string> unconnected_seams(const StartUpSeams& s) {
  return empty_of("", {{"sync_folder_path", bool(s.sync_folder_path)},
                       {"start_sync_worker", bool(s.start_sync_worker)},
                       {"apply_folder_requests_and_publish", bool(s.apply_folder_requests_and_publish)},
                       {"start_watch_loop", bool(s.start_watch_loop)},
                       {"adopt_sync_folder", bool(s.adopt_sync_folder)},
                       {"build_tray_icon", bool(s.build_tray_icon)},
                       {"start_theme_watcher", bool(s.start_theme_watcher)},
                       {"sync_autostart_entry", bool(s.sync_autostart_entry)},
                       {"start_sync_ui_loop", bool(s.start_sync_ui_loop)},
                       {"show_setup_window", bool(s.show_setup_window)},
                       {"show_start_failure", bool(s.show_start_failure)},
                       {"show_popover_window", bool(s.show_popover_window)},
                       {"start_device_folders", bool(s.start_device_folders)},
                       {"add_to_tavlin", bool(s.add_to_tavlin)},
                       {"move_sync_folder", bool(s.move_sync_folder)},
                       {"register_shell_handlers", bool(s.register_shell_handlers)},
                       {"new_sidebar_entry", bool(s.new_sidebar_entry)},
                       {"add_sidebar_entry", bool(s.add_sidebar_entry)}});
}

// Must look at the seams before they are moved away, since a moved-from std::function has no state
// to rely on. The main program collects these names first and then moves the seams into the
// command table.
std::vector<std::string> unconnected_seams(const CommandSeams& s) {
  auto names = empty_of("sync_loop.", {{"list_sync_failures", bool(s.sync_loop.list_sync_failures)}});
  append(names, empty_of("account.", {{"start_sign_in_threads", bool(s.account.start_sign_in_threads)},
                                      {"account_info", bool(s.account.account_info)},
                                      {"credits_view", bool(s.account.credits_view)},
                                      {"own_key_setup", bool(s.account.own_key_setup)},
                                      {"own_key_view", bool(s.account.own_key_view)},
                                      {"sign_out", bool(s.account.sign_out)}}));
  append(names, empty_of("folders.", {{"choose_watch_folder", bool(s.folders.choose_watch_folder)},
                                      {"watched_folders_list", bool(s.folders.watched_folders_list)},
                                      {"watched_folder_add", bool(s.folders.watched_folder_add)},
                                      {"watched_folder_rename", bool(s.folders.watched_folder_rename)},
                                      {"watched_folder_remove", bool(s.folders.watched_folder_remove)}}));
  append(names, empty_of("ui.", {{"popover_view", bool(s.ui.popover_view)},
                                 {"gear_menu", bool(s.ui.gear_menu)},
                                 {"status_view", bool(s.ui.status_view)},
                                 {"setup_state", bool(s.ui.setup_state)},
                                 {"setup_finish", bool(s.ui.setup_finish)},
                                 {"prefs_get", bool(s.ui.prefs_get)},
                                 {"prefs_set", bool(s.ui.prefs_set)},
                                 {"prefs_change_folder", bool(s.ui.prefs_change_folder)},
                                 {"account_sign_out", bool(s.ui.account_sign_out)}}));
  return names;
}

// The steps sit one level deeper, so their names hold both levels, as in
// "watch_loop.steps.send_step". The output functions out and err are checked like the rest.
std::vector<std::string> unconnected_seams(const WatchContext& c) {
  return empty_of("watch_loop.", {{"nudge_sync", bool(c.nudge_sync)},
                                  {"kept_orvik_folders", bool(c.kept_orvik_folders)},
                                  {"looks", bool(c.looks)},
                                  {"folder_jobs", bool(c.folder_jobs)},
                                  {"write_snapshot", bool(c.write_snapshot)},
                                  {"set_tooltip", bool(c.set_tooltip)},
                                  {"steps.retry_pending_turn_off", bool(c.steps.retry_pending_turn_off)},
                                  {"steps.send_step", bool(c.steps.send_step)},
                                  {"steps.report_gone_files", bool(c.steps.report_gone_files)},
                                  {"steps.run_name_backfill", bool(c.steps.run_name_backfill)},
                                  {"steps.poll_status", bool(c.steps.poll_status)},
                                  {"steps.own_key_signing_step", bool(c.steps.own_key_signing_step)},
                                  {"battery_saver_on", bool(c.battery_saver_on)},
                                  {"monotonic", bool(c.monotonic)},
                                  {"day_clock", bool(c.day_clock)},
                                  {"make_pacer", bool(c.make_pacer)},
                                  {"hash_sleep", bool(c.hash_sleep)},
                                  {"device_of", bool(c.device_of)},
                                  {"make_watcher", bool(c.make_watcher)},
                                  {"out", bool(c.out)},
                                  {"err", bool(c.err)}});
}

// Reports every name before it fails, so one start shows the whole list. Two names give two lines
// and then the error "start-up: 2 seam(s) are not connected". The failure function must be set
// when there are names, as calling an empty std::function throws; with no names it is not called.
// The main program returns this error before start_up runs, so no start-up step has been taken by
// then.
std::expected<void, std::string> require_connected(const std::vector<std::string>& names,
                                                   const std::function<void(std::string_view)>& failure) {
  for (const auto& name : names) failure("start-up: " + name + " is not connected");
  if (names.empty()) return {};
  return std::unexpected("start-up: " + std::to_string(names.size()) + " seam(s) are not connected");
}

}  // namespace tavlin::app
