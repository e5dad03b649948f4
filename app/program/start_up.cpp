/*
 * Brings the program from an unopened data folder to running threads and, where wanted, a first
 * window. The index is opened and read first, then moved into the shared state, and from there on
 * it is reached only through the state's lock. Folder rename, sync worker, upgrade and Explorer
 * refresh follow, and the remaining threads come last. Seams that are empty are skipped. Most
 * failures along the way are written out and the start goes on; those returned as errors end it.
 */
#include "app/program/start_up.h"

#include <system_error>

#include <unistd.h>

#include "app/account/key_store.h"
#include "app/program/verb_hand_over.h"
#include "app/state/program_paths.h"
#include "app/state/sync_wire.h"
#include "app/ui/popover_placement.h"
#include "base/text.h"
#include "core/app_identity.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "platform/registry/registry.h"

namespace tavlin::app {
namespace {

// A list that cannot be read counts as an empty one. For a signed-in user whose set-up is not
// done, that means no upgrade and the page setup.html#2.
std::vector<std::filesystem::path> orvik_folders_or_none(const Connection& index) {
  auto folders = index::list_orvik_folders(index);
  return folders ? std::move(*folders) : std::vector<std::filesystem::path>{};
}

// Nothing here can end the start. Without the key no value is written; with it, each value is
// tried on its own, so one failure does not hold back the next. An empty program path leaves any
// earlier ExePath as it was.
void publish_registry_values(const std::filesystem::path& index_path, const StartUpInputs& inputs,
                             const OutputLines& out) {
  auto& registry = platform::registry();
  const auto hive = platform::Hive::CurrentUser;
  const std::string key = process_identity().registry_key;
  if (auto created = registry.create_key(hive, key); !created) {
    out.err("state: could not open/create the registry key: " + created.error().text());
    return;
  }
  const auto publish = [&](std::string_view name, const std::string& text, std::string_view what) {
    if (auto set = registry.set_value(hive, key, name, platform::RegValue::sz(utf8_lossy(text))); !set) {
      out.err("state: could not publish the " + std::string(what) + " to the registry: " + set.error().text());
    }
  };
  publish("IndexPath", index_path.string(), "index path");
  publish("WebBaseUrl", inputs.web_base_url, "web base url");
  if (!inputs.program_path.empty()) publish("ExePath", inputs.program_path.string(), "app path");
}

// The use_stored_key test comes first, so neither the injected reader nor the key store is asked
// when the address is not the key's own. No credential is a normal result: the program then starts
// signed out.
std::optional<std::string> stored_credential(const StartUpInputs& inputs, const OutputLines& out) {
  if (!inputs.use_stored_key) {
    out.err("state: not using this computer's Tavlin key for " + inputs.web_base_url);
    return std::nullopt;
  }
  if (inputs.stored_credential) return inputs.stored_credential();
  // A failed read leaves the program signed out, as a missing entry does.
  return key_store()->load_key();
}

// Has to run after the state is built, since it needs the index lock, and before other threads can
// see the state. Without HOME it does nothing. An outcome other than Renamed or Failed is passed
// over in silence.
void rename_old_folder(AppState& state, const StartUpSeams& seams, const OutputLines& out) {
  const auto home = non_empty_env("HOME");
  if (!home || !seams.move_sync_folder) return;
  FolderRename rename;
  {
    auto index = state.index.lock();
    rename = seams.move_sync_folder(state.data_folder, *home, *index);
  }
  if (rename.outcome == FolderRenameOutcome::Renamed) {
    out.out("folder rename: Orvik Files is now Tavlin");
    // The state was filled before the rename, so its list is read again from the index. The index
    // lock is released before the list's lock is taken, so the two are not held together.
    std::vector<std::filesystem::path> folders;
    {
      auto index = state.index.lock();
      folders = orvik_folders_or_none(*index);
    }
    *state.orvik_folders.lock() = std::move(folders);
  } else if (rename.outcome == FolderRenameOutcome::Failed) {
    out.err("folder rename: kept the old name, will try again at the next start: " + rename.words);
  }
}

// A snapshot taken before the upgrade and not refreshed after it. The choice of the first window
// therefore still sees setup_done as false when the upgrade has just set it.
struct StartFacts {
  bool signed_in = false;
  bool setup_done = false;
  bool has_orvik_folders = false;
};

StartFacts read_start_facts(AppState& state) {
  auto index = state.index.lock();
  // Two locks are held at once here, index first. Code that needs both has to take them in this
  // order, or two threads could block each other for good.
  auto credential = state.install_credential.lock();
  return {credential->has_value(), setup_done(*index), !orvik_folders_or_none(*index).empty()};
}

// On failure setup_done stays unset, so the next start can try again. Zero moved files is a
// success and marks set-up as done too.
void upgrade_old_install(const AppPtr& state, const StartUpSeams& seams, const OutputLines& out) {
  if (!seams.sync_folder_path || !seams.adopt_sync_folder) return;
  std::filesystem::path folder;
  {
    auto index = state->index.lock();
    folder = seams.sync_folder_path(*index);
  }
  // Called with the index lock released, because the seam receives the whole state and may want
  // that lock itself.
  const auto moved = seams.adopt_sync_folder(state, folder);
  if (!moved) {
    out.err("upgrade: could not set up the Tavlin folder: " + moved.error());
    return;
  }
  out.out("upgrade: moved " + std::to_string(*moved) + " stamped file(s) into " + folder.string());
  auto index = state->index.lock();
  // Not kept: the next start upgrades again, which finds nothing left to move.
  (void)index::pref_set(*index, "setup_done", "1");
}

// The three switches are read under one short lock, and the Explorer work is done after it is
// released. Failures are written out and do not end the start.
void refresh_explorer(AppState& state, const StartUpInputs& inputs, const StartUpSeams& seams,
                      const OutputLines& out) {
  bool shell = true;
  bool menu = true;
  bool left_pane = true;
  {
    auto index = state.index.lock();
    shell = switch_on(*index, "explorer_shell");
    menu = switch_on(*index, "explorer_menu");
    left_pane = switch_on(*index, "explorer_leftpane");
  }
  const auto program_folder = inputs.program_path.parent_path();
  // A bare file name has an empty parent path, so it is skipped like a missing path. The handlers
  // are called even when both switches are off, which lets the seam act on that.
  if (seams.register_shell_handlers && !inputs.program_path.empty() && !program_folder.empty()) {
    seams.register_shell_handlers(shell, menu, program_folder);
  }
  if (!left_pane || !state.sidebar || !seams.add_sidebar_entry) return;
  if (auto added = seams.add_sidebar_entry(*state.sidebar, state.data_folder); added) {
    out.out(*added);
  } else {
    out.err("sidebar: could not add Tavlin to Explorer's sidebar: " + added.error());
  }
}

// The window a start opens, by how far set-up has come; none after verbs or with --background.
const char* first_window_page(const StartFacts& facts) {
  // Being signed out outranks the rest, even with set-up done. An old install that is signed in
  // and has folders gets the popover, whether or not its upgrade succeeded.
  if (!facts.signed_in) return "setup.html";
  if (facts.setup_done || facts.has_orvik_folders) return "popover.html";
  return "setup.html#2";
}

bool background_asked(const std::vector<std::string>& args) {
  // Starts at 1 because the first argument is the program path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--background") return true;
  }
  return false;
}

// Only the tray, the watch loop and the window can fail the start. Such a failure returns at once,
// and what was started before it is not stopped here.
std::expected<void, std::string> start_threads_and_window(const platform::AppHandle& app, const AppPtr& state,
                                                           const SyncPtr& engine, const StartFacts& facts,
                                                           const StartUpInputs& inputs, const StartUpSeams& seams,
                                                           const OutputLines& out) {
  // No lock is held here: a slow desktop bus must not hold the sign-in and the views behind it.
  if (seams.build_tray_icon) {
    if (auto tray = seams.build_tray_icon(app); !tray) return tray;
  }
  if (seams.start_theme_watcher) seams.start_theme_watcher(app);
  // It reads its preference under the index lock itself, and its registry and file work runs without it.
  if (seams.sync_autostart_entry) seams.sync_autostart_entry(*state, inputs.program_path);
  if (seams.start_watch_loop) {
    if (auto started = seams.start_watch_loop(app, state, engine); !started) return started;
  }
  if (seams.start_sync_ui_loop) seams.start_sync_ui_loop(app, state, engine);
  if (seams.start_device_folders) seams.start_device_folders(app, state);

  // Verbs are parsed before --background is looked at, so that switch suppresses the window but
  // not the verbs.
  const std::size_t verbs = parse_verb_args(app, inputs.args, seams, out);
  if (verbs != 0 || background_asked(inputs.args)) return {};
  const std::string page = first_window_page(facts);
  // Comparing as std::string compares the text. Both set-up pages go to the set-up window, and an
  // empty seam counts as success without a window.
  const auto& open = page == "popover.html" ? seams.show_popover_window : seams.show_setup_window;
  return open ? open(app, page) : std::expected<void, std::string>{};
}

}  // namespace

namespace {

std::expected<void, std::string> start_up_steps(const platform::AppHandle& app, const StartUpInputs& inputs,
                                                const StartUpSeams& seams, const OutputLines& out) {
  const auto data = resolve_data_folder();
  if (!data) return std::unexpected(std::string("app data dir must resolve: neither XDG_DATA_HOME nor HOME is set"));
  std::error_code ignored;
  std::filesystem::create_directories(*data, ignored);  // the index open below reports what matters
  const auto index_path = *data / "local-index.sqlite3";
  auto index = index::open_index(index_path);
  if (!index) return std::unexpected("local index must open: " + index.error().text());
  // This and the folder lookup below read the index without a lock, which works only while it is
  // still a local of this thread.
  auto orvik_folders = orvik_folders_or_none(*index);
  std::optional<std::filesystem::path> tavlin_folder;
  if (seams.sync_folder_path) tavlin_folder = seams.sync_folder_path(*index);

  publish_registry_values(index_path, inputs, out);
  auto credential = stored_credential(inputs, out);
  std::shared_ptr<SidebarEntry> sidebar;
  if (tavlin_folder && seams.new_sidebar_entry) sidebar = seams.new_sidebar_entry(*tavlin_folder);

  // The index is moved from here; later steps must go through state->index.
  auto state = std::make_shared<AppState>(
      AppStateInit{inputs.web_base_url, *data, std::move(orvik_folders), std::move(*index), std::move(credential), {}});
  state->sidebar = std::move(sidebar);
  rename_old_folder(*state, seams, out);
  app->manage<AppState>(state);
  app->manage<PopoverPlacement>(std::make_shared<PopoverPlacement>());
  SyncPtr engine;
  if (seams.start_sync_worker) {
    // The worker may answer null. The engine is then not registered, and the later seams receive
    // the null pointer.
    engine = seams.start_sync_worker(app, state);
    if (engine) app->manage<Engine>(engine);
  }

  const auto facts = read_start_facts(*state);
  // Meant for an install that has folders but never finished set-up: signed in, setup_done unset
  // and one folder listed leads to the upgrade, while no folder leads to set-up instead.
  if (facts.signed_in && !facts.setup_done && facts.has_orvik_folders) upgrade_old_install(state, seams, out);
  refresh_explorer(*state, inputs, seams, out);
  if (seams.apply_folder_requests_and_publish) seams.apply_folder_requests_and_publish(state);
  return start_threads_and_window(app, state, engine, facts, inputs, seams, out);
}

}  // namespace

// Shows only failures that end the start; the ones merely written out along the way do not reach
// the person. The error is handed on unchanged.
std::expected<void, std::string> start_up(const platform::AppHandle& app, const StartUpInputs& inputs,
                                          const StartUpSeams& seams, const OutputLines& out) {
  auto started = start_up_steps(app, inputs, seams, out);
  // The line on standard error alone is never seen by a person whose program starts at login.
  if (!started && seams.show_start_failure) seams.show_start_failure(started.error());
  return started;
}

}  // namespace tavlin::app
