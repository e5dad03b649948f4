#include "app/program/composition.h"

#include "app/account/account.h"
#include "app/account/account_commands.h"
#include "app/account/credits.h"
#include "app/account/key_store.h"
#include "app/account/own_key.h"
#include "app/account/sign_out.h"
#include "app/explorer/explorer_snapshot.h"
#include "app/explorer/folder_rename.h"
#include "app/explorer/machine_registration.h"
#include "app/explorer/register_shell.h"
#include "app/explorer/shell_removal.h"
#include "app/explorer/sidebar.h"
#include "app/explorer/tavlin_verbs.h"
#include "app/explorer/user_extensions.h"
#include "app/folders/add_to_tavlin.h"
#include "app/folders/watched_folders.h"
#include "app/looks/folder_look_worker.h"
#include "app/looks/folder_looks.h"
#include "app/program/start_up.h"
#include "app/program/start_up_check.h"
#include "app/requests/device_folders.h"
#include "app/requests/request_passes.h"
#include "app/stamping/gone_files_report.h"
#include "app/stamping/snapshot_steps.h"
#include "app/stamping/stamp_send.h"
#include "app/stamping/stamping_steps.h"
#include "app/stamping/status_poll.h"
#include "app/stamping/watch_loop.h"
#include "app/state/program_paths.h"
#include "app/state/quit.h"
#include "app/state/sync_wire.h"
#include "app/sync/sync_control.h"
#include "app/ui/notice_memory.h"
#include "app/ui/program_windows.h"
#include "app/ui/show_notice.h"
#include "app/web/web_base_url.h"
#include "app/windows/run_entry.h"
#include "app/windows/setup_view.h"
#include "app/windows/status_lists.h"
#include "app/windows/sync_folder_choice.h"
#include "app/windows/sync_ui_loop.h"
#include "app/windows/tray.h"
#include "app/windows/window_commands.h"
#include "core/app_identity.h"
#include "platform/desktop/appearance_bridge.h"
#include "platform/shell/folder_picker.h"
#include "platform/shell/opener.h"
#include "platform/system/elevated_run.h"

namespace tavlin::app {
namespace {

// The install folder is the program's own folder; none when the program's path cannot be had.
std::filesystem::path install_folder_of(const std::filesystem::path& program) {
  return program.empty() ? std::filesystem::path() : program.parent_path();
}

// The deps of the program's sign-in: the real store, desktop notices and the set-up window.
SignInDeps program_sign_in_deps() {
  SignInDeps deps;
  deps.notice = [](std::string_view title, std::string_view body) { show_notice(title, body); };
  deps.bring_setup_forward = raise_setup_window;
  return deps;
}

// The preferences window, the system's folder picker and the desktop notice.
FolderRequestUi program_folder_request_ui(const platform::AppHandle& app) {
  return {
      .show_preferences_window =
          [app] {
            (void)show_prefs_window(app, "prefs.html");
            if (auto host = app->window_host(); host && host->find("prefs")) show_and_focus(*host, "prefs");
          },
      .pick_folder = [](const std::string& title) { return platform::pick_folder(title); },
      .show_notice = [](const std::string& title, const std::string& body) { show_notice(title, body); },
  };
}

// The watch loop's left-pane step: the entry follows the Tavlin folder (the loop wrote the icon).
LeftPanePointer left_pane_pointer(const AppPtr& state) {
  return [sidebar = state->sidebar, icon = folder_look_paths(state->data_folder).icon_file](
             LeftPaneEntry&, const std::filesystem::path& tavlin_folder) -> std::expected<bool, std::string> {
    if (!sidebar) return false;
    auto pointed = point_sidebar_at(*sidebar, tavlin_folder, icon);
    if (!pointed) return std::unexpected(pointed.error().text());
    return *pointed;
  };
}

// The snapshot's view links come from the links in the old Sidebar folder, so that is the folder
// the loop lists; the registry entry itself follows the Tavlin folder through the pointer above.
std::optional<LeftPaneEntry> left_pane_of(const AppState& state) {
  if (!state.sidebar) return std::nullopt;
  return LeftPaneEntry{state.sidebar->old_folder, state.sidebar->old_folder};
}

// The stamping steps share one context, made from the loop's own clocks, lines and snapshot set-up.
void add_stamping_steps(WatchContext& context) {
  const auto stamping = std::make_shared<const StampingContext>(stamping_context_for(context));
  context.steps.send_step = [stamping] { send_queued_batches(*stamping); };
  context.steps.report_gone_files = [stamping] { report_gone_files(*stamping); };
  context.steps.run_name_backfill = [stamping] { run_name_backfill(*stamping); };
  context.steps.poll_status = [stamping] { return poll_status(*stamping); };
}

WatchContext program_watch_context(const platform::AppHandle& app, const AppPtr& state, const SyncPtr& sync) {
  WatchContext context;
  context.state = state;
  // Changes in the Tavlin folder nudge the sync worker when one runs.
  if (sync) context.nudge_sync = [worker = sync->handle()] { worker->nudge_sync(); };
  context.write_snapshot = explorer_snapshot_writer();
  context.steps.retry_pending_turn_off = pending_turn_off_step(state, [] { return key_store(); });
  context.steps.own_key_signing_step = own_key_loop_step(state);
  context.looks = std::make_shared<OrvikFolderLooks>(left_pane_pointer(state));
  context.left_pane = left_pane_of(*state);
  context.folder_jobs = program_folder_look_queue();
  // The watch loop and the sync UI loop both set the tooltip; the last writer wins.
  context.set_tooltip = [app](const std::string& text) { set_tray_tooltip(app, text); };
  add_stamping_steps(context);
  return context;
}

// The requests and snapshot step as the start and the Explorer switch run it; the walk step and the
// status poll run it with the watch context's writer.
void publish_explorer_snapshot(AppState& state) {
  refresh_explorer_snapshot(state, {left_pane_of(state), explorer_snapshot_writer(), print_err});
}

}  // namespace

StartUpSeams start_up_seams() {
  StartUpSeams seams;
  seams.sync_folder_path = [](const Connection& index) { return read_sync_folder(index); };
  seams.start_sync_worker = [](const platform::AppHandle&, const AppPtr& state) { return start_sync_worker(state); };
  seams.show_setup_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_setup_window(app, page);
  };
  seams.show_start_failure = [](std::string_view reason) { show_notice("Tavlin could not start", reason); };
  seams.show_popover_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_popover(app, page, std::nullopt);
  };
  seams.apply_folder_requests_and_publish = [](const AppPtr& state) { publish_explorer_snapshot(*state); };
  seams.start_watch_loop = [](const platform::AppHandle& app, const AppPtr& state,
                               const SyncPtr& sync) -> std::expected<void, std::string> {
    auto context = program_watch_context(app, state, sync);
    if (auto connected = require_connected(unconnected_seams(context), print_err); !connected) return connected;
    start_watch_loop(std::move(context));
    return {};
  };
  seams.start_device_folders = [](const platform::AppHandle& app, const AppPtr& state) {
    start_device_folders(app, state, request_passes(state, program_folder_request_ui(app)));
  };
  seams.register_shell_handlers = [](bool shell, bool menu, const std::filesystem::path& folder) {
    register_user_extensions({shell, menu, folder, running_program_path()}, user_add_verb(), OutputLines{});
  };
  seams.new_sidebar_entry = [](const std::filesystem::path& tavlin_folder) -> SidebarPtr {
    auto sidebar = make_sidebar();
    if (sidebar) sidebar_with_target(*sidebar, tavlin_folder);
    return sidebar;
  };
  seams.add_sidebar_entry = add_sidebar_entry;
  seams.move_sync_folder = move_sync_folder;
  seams.add_to_tavlin = [](const platform::AppHandle& app, const AppPtr&, const std::string& path) {
    run_add_verb(path, app);
  };
  seams.build_tray_icon = [](const platform::AppHandle& app) {
    open_popover_on_notice_click(app);
    return build_tray_icon(app);
  };
  seams.start_theme_watcher = [](const platform::AppHandle& app) {
    // Started once, before the watcher's first read, and kept for the life of the process.
    static auto bridge = platform::start_appearance_bridge(platform::registry());
    start_theme_watcher(app);
  };
  seams.start_sync_ui_loop = [](const platform::AppHandle& app, const AppPtr& state, const EnginePtr& engine) {
    start_sync_ui_thread(app, state, engine, true);
  };
  seams.adopt_sync_folder = [](const AppPtr& state, const std::filesystem::path& folder) {
    return set_sync_folder(*state, state->data_folder, folder);
  };
  seams.sync_autostart_entry = sync_run_entry;
  return seams;
}

SwitchSeams registration_switch_seams() {
  SwitchSeams seams;
  seams.register_badges = [](const std::filesystem::path& program) { return register_badges(install_folder_of(program)); };
  seams.register_columns = [](const std::filesystem::path& program) {
    return register_columns(install_folder_of(program), SchemaCalls::platform());
  };
  seams.remove_badge_registrations = [](const std::filesystem::path& program) {
    return remove_badges(true, install_folder_of(program), print_err);
  };
  seams.remove_machine_shell_handlers = [] { return remove_columns(SchemaCalls::platform()); };
  seams.remove_autostart_entry = remove_run_entry;
  seams.register_shell = [](const std::filesystem::path& program) {
    ShellReport report{register_shell_log_path(), now_unix, {}};
    register_shell({install_folder_of(program), program}, report);
    return report.lines;
  };
  seams.remove_shell_integration = [](const std::filesystem::path& program) {
    const auto in_force = web_base_url_from_environment();
    return remove_shell_integration({install_folder_of(program),
                                     program,
                                     {in_force.value_or(std::string(kBuiltInWebBaseUrl)), std::string(kBuiltInWebBaseUrl)},
                                     {quitting(), folder_icon_jobs_pending(), std::chrono::steady_clock::now, {}},
                                     SchemaCalls::platform(),
                                     platform::run_elevated,
                                     key_store()});
  };
  return seams;
}

namespace {

SwitchEffects program_switch_effects() {
  SwitchEffects effects;
  effects.republish_snapshot = publish_explorer_snapshot;
  effects.program_path = []() -> std::expected<std::filesystem::path, std::string> {
    auto path = running_program_path();
    if (path.empty()) return std::unexpected(std::string("could not find the path of the running program"));
    return path;
  };
  effects.set_run_entry = [](const std::filesystem::path& program, bool on) {
    return set_run_entry(kRunKey, program, on);
  };
  // Showing the marks in Explorer turns the columns on or off; the right-click menu stays on.
  effects.register_extensions = [](const std::filesystem::path& program_folder, bool on) {
    register_user_extensions({on, true, program_folder, running_program_path()}, user_add_verb(), OutputLines{});
  };
  return effects;
}

SyncLoopSeam sync_loop_commands() {
  SyncLoopSeam seam;
  seam.list_sync_failures = sync_failures_reply;
  return seam;
}

AccountSeam account_commands(const SignInDeps& deps) {
  AccountSeam seam;
  seam.start_sign_in_threads = [deps](SignInHandOver hand_over) { start_sign_in_threads(std::move(hand_over), deps); };
  seam.account_info = [](AppState& state) { return account_label_json(account_status(state)); };
  seam.sign_out = [open = deps.open_key_store](const platform::AppHandle& app, AppState& state) {
    return sign_out_routine(app, state, open);
  };
  seam.credits_view = [](AppState& state) { return credits_view(state); };
  seam.own_key_view = [](AppState& state) { return own_key_view(state, process_identity().credential_service); };
  seam.own_key_setup = [](AppState& state) {
    return own_key_setup(state, [](const std::string& url) { return platform::open_url(url); },
                         process_identity().credential_service);
  };
  return seam;
}

FoldersSeam folder_commands() {
  FoldersSeam seam;
  seam.choose_watch_folder = choose_watch_folder;
  seam.watched_folders_list = watched_folders_list;
  seam.watched_folder_add = watched_folder_add;
  seam.watched_folder_rename = watched_folder_rename;
  seam.watched_folder_remove = watched_folder_remove;
  return seam;
}

UiSeam window_commands(const WindowCommandDeps& deps) {
  UiSeam seam;
  seam.popover_view = [deps](AppState& state, Engine& engine) -> Reply {
    return page_json(popover_card(state, engine, deps));
  };
  seam.status_view = [deps](AppState& state, Engine& engine) -> Reply {
    return page_json(status_window_view(state, engine, deps.day_clock()));
  };
  seam.gear_menu = [](AppState& state, Engine& engine) -> Reply { return page_json(gear_menu(state, engine)); };
  seam.setup_state = [](AppState& state) -> Reply { return page_json(setup_state_record(state)); };
  seam.setup_finish = [deps](const platform::AppHandle& app, AppState& state, const std::string& folder,
                             bool start_with_windows, bool explorer_marks) {
    return setup_finish(app, state, deps.switches, folder, start_with_windows, explorer_marks);
  };
  seam.prefs_change_folder = prefs_change_folder;
  seam.prefs_get = [](AppState& state) -> Reply { return page_json(prefs_record(state)); };
  seam.prefs_set = [deps](const platform::AppHandle&, AppState& state, const std::string& key,
                          const std::string& value) { return prefs_set(state, deps.switches, key, value); };
  return seam;
}

}  // namespace

CommandSeams command_seams() {
  CommandSeams seams;
  seams.sync_loop = sync_loop_commands();
  seams.account = account_commands(program_sign_in_deps());
  seams.folders = folder_commands();
  seams.ui = window_commands(WindowCommandDeps{local_day_clock, program_switch_effects()});
  seams.ui.account_sign_out = seams.account.sign_out;
  return seams;
}

}  // namespace tavlin::app
