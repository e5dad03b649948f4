/*
 * Fills the tables of callables through which start-up, the verb switches and the commands reach
 * the rest of the program. Most entries are thin lambdas that drop an argument, add a fixed one or
 * reshape a result; a few assign a function directly. The engine that start_sync_worker returns
 * has the type that the watch loop and the sync UI loop take, which links those entries. Building
 * a table starts nothing: the work behind the start-up entries begins when the caller invokes
 * them.
 */
#include "app/program_seams.h"

#include "app/account_seam.h"
#include "app/add_to_tavlin.h"
#include "app/device_folders.h"
#include "app/explorer_snapshot.h"
#include "app/key_store.h"
#include "app/notice_memory.h"
#include "app/own_key.h"
#include "app/program_windows.h"
#include "app/run_entry.h"
#include "app/setup_view.h"
#include "app/show_notice.h"
#include "app/sign_out.h"
#include "app/snapshot_steps.h"
#include "app/start_up.h"
#include "app/sync_control.h"
#include "app/sync_folder_choice.h"
#include "app/sync_ui_loop.h"
#include "app/sync_wire.h"
#include "app/transfer.h"
#include "app/tray.h"
#include "app/watch_loop.h"
#include "app/watched_folders.h"
#include "app/window_commands.h"
#include "platform/appearance_bridge.h"

namespace tavlin::app {

StartUpSeams program_seams() {
  StartUpSeams seams;
  seams.sync_folder_path = [](const Connection& index) { return read_sync_folder(index); };
  seams.start_sync_worker = [](const platform::AppHandle&, const AppPtr& state) -> EnginePtr {
    return start_sync_worker(state);
  };
  seams.show_setup_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_setup_window(app, page);
  };
  seams.show_popover_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_popover(app, page, std::nullopt);
  };
  seams.start_watch_loop = [](const platform::AppHandle& app, const AppPtr& state, const EnginePtr& engine) {
    // The engine travels as the general EnginePtr, while the handle belongs to SyncControl. The
    // cast gives null for another kind of engine and for a null pointer, and the context is then
    // built with a null handle.
    const auto control = std::dynamic_pointer_cast<SyncControl>(engine);
    auto context = watch_context_for(state, control ? control->handle() : nullptr);
    // key_store() is wrapped in a lambda, so it is called if and when the step asks for it, not as
    // an argument here.
    context.steps.retry_pending_turn_off = pending_turn_off_step(state, [] { return key_store(); });
    context.steps.own_key_signing_step = own_key_loop_step(state);
    // The watch loop and the sync UI loop both set the tooltip; the last writer wins.
    context.set_tooltip = [app](const std::string& text) { set_tray_tooltip(app, text); };
    // The context is moved into the loop, so its steps and the tooltip callback must be set before
    // this line.
    start_watch_loop(std::move(context));
  };
  seams.build_tray_icon = [](const platform::AppHandle& app) {
    // The click handler is set up before the icon is built, and the icon's result is what the
    // caller gets.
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
  seams.start_device_folders = start_device_folders;
  seams.adopt_sync_folder = [](const AppPtr& state, const std::filesystem::path& folder) {
    return set_sync_folder(*state, state->data_folder, folder);
  };
  seams.sync_autostart_entry = sync_run_entry;
  seams.add_to_tavlin = [](const platform::AppHandle& app, const AppPtr&, const std::string& path) {
    run_add_verb(path, app);
  };
  return seams;
}

SwitchSeams switch_seams() {
  SwitchSeams seams;
  seams.remove_autostart_entry = remove_run_entry;
  return seams;
}

namespace {

SwitchEffects program_switch_effects() {
  SwitchEffects effects;
  effects.republish_snapshot = [](AppState& state) {
    refresh_explorer_snapshot(state, {std::nullopt, explorer_snapshot_writer(), print_err});
  };
  // An empty path becomes an error with a reason, so a caller that gets a value has a path that is
  // not empty.
  effects.program_path = []() -> std::expected<std::filesystem::path, std::string> {
    auto path = running_program_path();
    if (path.empty()) return std::unexpected(std::string("could not find the path of the running program"));
    return path;
  };
  // The Explorer extensions' registration is not built yet: the switch changes the snapshot alone.
  effects.register_extensions = nullptr;
  return effects;
}

}  // namespace

CommandSeams command_seams() {
  CommandSeams seams;
  seams.account = account_seam(program_sign_in_deps());
  // Copies the callable from the account table, so seams.account must be filled first; in the
  // other order the UI would get the member's default instead.
  seams.ui.account_sign_out = seams.account.sign_out;
  seams.folders = watched_folder_commands();
  seams.ui.setup_state = [](AppState& state) -> Reply { return page_json(setup_state_record(state)); };
  fill_window_commands(seams.ui, WindowCommandDeps{local_day_clock, program_switch_effects()});
  seams.sync_loop.request_transfer_cancel = cancel_transfer;
  seams.sync_loop.dismiss = [](AppState& state, const Note& note) { dismiss(state.notices, note); };
  return seams;
}

}  // namespace tavlin::app
