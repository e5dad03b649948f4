// The body of each command: read its arguments in the table's order (the framework's first), then
// do the work here, in a handler of the window and web-place commands, or through a seam.
#include <algorithm>
#include <array>

#include "app/account/sign_in_start.h"
#include "app/commands/command_call.h"
#include "app/state/retry_list.h"
#include "app/state/transfer.h"
#include "app/ui/program_windows.h"
#include "app/web/web_places.h"
#include "app/windows/menu_actions.h"
#include "app/windows/sync_ui_loop.h"
#include "platform/shell/folder_picker.h"
#include "platform/system/environment.h"

namespace tavlin::app {

namespace {

using nlohmann::json;

// Inline commands.

void cancel_transfer_command(CommandCall& c) {
  // Once the path is read this call can only resolve: whatever cancel_transfer returns goes to the
  // page as the value.
  auto path = c.text("path");
  if (!path) return;
  c.resolve(cancel_transfer(*path));
}

// Closes the window the call came from, by the label the host gave it; the page cannot name
// another window.
void close_this_window(CommandCall& c) {
  auto window = c.window();
  if (!window) return;
  auto host = c.app()->window_host();
  if (!host) return c.reject("there is no window to close");
  c.answer(host->close(*window));
}

// Works from the table's own options, so it answers even before the state is registered.
void connect_base_url(CommandCall& c) { c.resolve(connect_address(c.web_base_url())); }

// The window label is read only to refuse a call that has none; the resize itself takes just the
// height. Because the window comes first, a call lacking both is rejected for the window. The page
// gets null whatever the resize did.
void popover_resize(CommandCall& c) {
  auto window = c.window();
  if (!window) return;
  auto height = c.number("height");
  if (!height) return;
  resize_popover(c.app(), *height);
  c.resolve(nullptr);
}

// The state is needed only for its data folder, yet it is read before the path, so an unready
// state is reported ahead of a bad argument.
void retry_sync(CommandCall& c) {
  auto state = c.state();
  if (!state) return;
  auto path = c.text("path");
  if (!path) return;
  c.answer(mark_for_retry(state->data_folder, *path));
}

// The page's connectBaseUrl is passed along with the built-in web address, which leaves
// start_sign_in to weigh one against the other.
void start_sign_in_command(CommandCall& c) {
  auto app = c.app();
  auto connect = c.text("connectBaseUrl");
  if (!connect) return;
  c.answer(start_sign_in(app, c.web_base_url(), c.seams().account, *connect));
}

// Commands of the window and web places.

void is_signed_in_command(CommandCall& c) {
  // No else branch is needed: state() has already rejected the call when it returns nothing.
  if (auto state = c.state()) c.resolve(state->signed_in());
}

void open_credits_page(CommandCall& c) {
  if (auto state = c.state()) c.answer(open_credits_in_browser(*state));
}

void open_proof(CommandCall& c) {
  auto state = c.state();
  if (!state) return;
  auto record_id = c.text("recordId");
  if (!record_id) return;
  c.answer(open_stamp_page(*state, *record_id));
}

void open_sync_folder(CommandCall& c) {
  auto state = c.state();
  if (!state) return;
  auto engine = c.engine();
  if (!engine) return;
  // A value here means failure, the reverse of the Reply results: it holds the error text, and an
  // empty result is success.
  if (auto failed = engine->open_folder_in_explorer()) return c.reject(*failed);
  c.resolve(nullptr);
}

void open_web_place(CommandCall& c) {
  auto state = c.state();
  if (!state) return;
  auto place = c.optional_text("place");
  if (!place) return;
  // An absent or null place arrives here as an empty inner optional and is passed on; only a place
  // of another type, such as a number, was rejected above.
  c.answer(open_place_page(*state, *place));
}

void sync_failures(CommandCall& c) {
  auto state = c.state();
  if (!state) return;
  // A seam may be left empty, and calling an empty std::function would throw, so it is tested
  // first. The test follows the state check, so an unready state is the error reported when both
  // apply. The list is resolved directly, with no way for the seam to report an error through its
  // result.
  const auto& list = c.seams().sync_loop.list_sync_failures;
  if (!list) return c.reject_unavailable();
  c.resolve(list(*state));
}

void account_label(CommandCall& c) {
  auto state = c.state();
  if (!state) return;
  // The reference points into the options shared by the table's calls, which this call keeps alive
  // through its shared pointer.
  const auto& info = c.seams().account.account_info;
  if (!info) return c.reject_unavailable();
  c.resolve(info(*state));
}

void open_preferences(CommandCall& c) { c.answer(show_prefs_window(c.app(), "prefs.html")); }

void open_sign_in(CommandCall& c) { c.answer(show_setup_window(c.app(), "setup.html")); }

// Commands of the windows, tray and UI subsystem built here.

void choose_folder(CommandCall& c) {
  auto app = c.app();
  std::optional<std::filesystem::path> start;
  // The picker gets a starting folder only when USERPROFILE is set, not empty and names an
  // existing directory; otherwise start stays empty.
  if (auto home = platform::env_var("USERPROFILE"); home && !home->empty() && std::filesystem::is_directory(*home))
    start = std::filesystem::path(*home);
  auto chosen = platform::pick_folder("Choose your Tavlin folder", start);
  // The window shows why no picker opened; a cancel and an answer that is no local path mean "no choice".
  if (!chosen) return c.answer(Reply(std::unexpected(chosen.error())));
  // The result has two layers: the outer one was checked for an error above, the inner one is
  // empty on a cancel. A relative path is answered with null too, so the page only ever receives
  // an absolute path.
  if (!*chosen || !(*chosen)->is_absolute()) return c.resolve(nullptr);
  c.resolve((*chosen)->string());
}

void open_status_window(CommandCall& c) { c.answer(show_status_window(c.app())); }

void popover_action(CommandCall& c) {
  auto app = c.app();
  auto state = c.state();
  if (!state) return;
  auto engine = c.engine();
  if (!engine) return;
  auto id = c.text("id");
  if (!id) return;
  // The action's result is kept rather than answered at once, so that the pages are told of the
  // status first, whether the action succeeded or failed. The caller's answer comes last.
  auto done = run_action(UiContext{app, state, engine}, *id);
  tell_pages_of_status(app, *state);
  c.answer(done);
}

// Bodies behind the seams, by the framework arguments they take.

void with_state(CommandCall& c, const std::function<Reply(AppState&)>& body) {
  auto state = c.state();
  if (!state) return;
  if (!body) return c.reject_unavailable();
  c.answer(body(*state));
}

// With neither state nor engine registered, the call is rejected for the state alone; asking for
// the engine as well would reject it twice.
void with_state_engine(CommandCall& c, const std::function<Reply(AppState&, Engine&)>& body) {
  auto state = c.state();
  if (!state) return;
  auto engine = c.engine();
  if (!engine) return;
  if (!body) return c.reject_unavailable();
  c.answer(body(*state, *engine));
}

void with_app_state(CommandCall& c, const std::function<Reply(const platform::AppHandle&, AppState&)>& body) {
  auto app = c.app();
  auto state = c.state();
  if (!state) return;
  if (!body) return c.reject_unavailable();
  c.answer(body(app, *state));
}

// The key is the JSON member name as the page spells it, and it also appears in the error text. An
// empty string passes as text, so the body has to deal with it.
void with_state_text(CommandCall& c, const char* key,
                     const std::function<Reply(AppState&, const std::string&)>& body) {
  auto state = c.state();
  if (!state) return;
  auto text = c.text(key);
  if (!text) return;
  if (!body) return c.reject_unavailable();
  c.answer(body(*state, *text));
}

// These one-line handlers only pair a seam with the helper whose signature matches it; the
// compiler refuses a pairing whose body takes other arguments.
void account_sign_out(CommandCall& c) { with_app_state(c, c.seams().ui.account_sign_out); }
void gear_menu_cmd(CommandCall& c) { with_state_engine(c, c.seams().ui.gear_menu); }
void popover_view_cmd(CommandCall& c) { with_state_engine(c, c.seams().ui.popover_view); }
void status_view_cmd(CommandCall& c) { with_state_engine(c, c.seams().ui.status_view); }
void prefs_get(CommandCall& c) { with_state(c, c.seams().ui.prefs_get); }
void setup_state(CommandCall& c) { with_state(c, c.seams().ui.setup_state); }
void credits_view(CommandCall& c) { with_state(c, c.seams().account.credits_view); }
void own_key_setup(CommandCall& c) { with_state(c, c.seams().account.own_key_setup); }
void own_key_view(CommandCall& c) { with_state(c, c.seams().account.own_key_view); }
void sign_out(CommandCall& c) { with_app_state(c, c.seams().account.sign_out); }
void watched_folders_list(CommandCall& c) { with_state(c, c.seams().folders.watched_folders_list); }
void prefs_change_folder(CommandCall& c) { with_state_text(c, "folder", c.seams().ui.prefs_change_folder); }
void watched_folder_add(CommandCall& c) { with_state_text(c, "folder", c.seams().folders.watched_folder_add); }
void watched_folder_remove(CommandCall& c) { with_state_text(c, "folderKey", c.seams().folders.watched_folder_remove); }

// The value must be a JSON string whatever the setting is: a page sending true is rejected with
// "prefs_set: argument value must be text, not boolean".
void prefs_set(CommandCall& c) {
  auto app = c.app();
  auto state = c.state();
  if (!state) return;
  auto key = c.text("key");
  if (!key) return;
  auto value = c.text("value");
  if (!value) return;
  const auto& body = c.seams().ui.prefs_set;
  if (!body) return c.reject_unavailable();
  c.answer(body(app, *state, *key, *value));
}

// Both flags are required and have no default. If folder and explorerMarks are both missing, the
// page hears only of folder, because the reads stop at the first failure.
void setup_finish(CommandCall& c) {
  auto app = c.app();
  auto state = c.state();
  if (!state) return;
  auto folder = c.text("folder");
  if (!folder) return;
  auto start_with_windows = c.boolean("startWithWindows");
  if (!start_with_windows) return;
  auto explorer_marks = c.boolean("explorerMarks");
  if (!explorer_marks) return;
  const auto& body = c.seams().ui.setup_finish;
  if (!body) return c.reject_unavailable();
  c.answer(body(app, *state, *folder, *start_with_windows, *explorer_marks));
}

// Needs neither state nor engine, so it can run before they are registered.
void choose_watch_folder(CommandCall& c) {
  auto app = c.app();
  const auto& body = c.seams().folders.choose_watch_folder;
  if (!body) return c.reject_unavailable();
  c.answer(body(app));
}

// The folder is identified by its key, and the label is the new text for it; both go to the seam
// as read, empty strings included.
void watched_folder_rename(CommandCall& c) {
  auto state = c.state();
  if (!state) return;
  auto key = c.text("folderKey");
  if (!key) return;
  auto label = c.text("label");
  if (!label) return;
  const auto& body = c.seams().folders.watched_folder_rename;
  if (!body) return c.reject_unavailable();
  c.answer(body(*state, *key, *label));
}

// Places each handler at the index of its id, so the order of the put lines does not matter. The
// array starts out all null, and an id without a put line stays null. A second put for one id
// would silently replace the first.
constexpr std::array<CommandHandler, kCommandCount> make_handlers() {
  std::array<CommandHandler, kCommandCount> handlers{};
  auto put = [&](CommandId id, CommandHandler handler) { handlers[static_cast<std::size_t>(id)] = handler; };
  put(CommandId::cancel_transfer, cancel_transfer_command);
  put(CommandId::close_this_window, close_this_window);
  put(CommandId::connect_base_url, connect_base_url);
  put(CommandId::popover_resize, popover_resize);
  put(CommandId::retry_sync, retry_sync);
  put(CommandId::start_sign_in, start_sign_in_command);
  put(CommandId::is_signed_in, is_signed_in_command);
  put(CommandId::open_credits_page, open_credits_page);
  put(CommandId::open_proof, open_proof);
  put(CommandId::open_sync_folder, open_sync_folder);
  put(CommandId::open_web_place, open_web_place);
  put(CommandId::sync_failures, sync_failures);
  put(CommandId::account_label, account_label);
  put(CommandId::open_preferences, open_preferences);
  put(CommandId::open_sign_in, open_sign_in);
  put(CommandId::account_sign_out, account_sign_out);
  put(CommandId::choose_folder, choose_folder);
  put(CommandId::gear_menu_cmd, gear_menu_cmd);
  put(CommandId::open_status_window, open_status_window);
  put(CommandId::popover_action, popover_action);
  put(CommandId::popover_view_cmd, popover_view_cmd);
  put(CommandId::prefs_change_folder, prefs_change_folder);
  put(CommandId::prefs_get, prefs_get);
  put(CommandId::prefs_set, prefs_set);
  put(CommandId::setup_finish, setup_finish);
  put(CommandId::setup_state, setup_state);
  put(CommandId::status_view_cmd, status_view_cmd);
  put(CommandId::credits_view, credits_view);
  put(CommandId::own_key_setup, own_key_setup);
  put(CommandId::own_key_view, own_key_view);
  put(CommandId::sign_out, sign_out);
  put(CommandId::choose_watch_folder, choose_watch_folder);
  put(CommandId::watched_folder_add, watched_folder_add);
  put(CommandId::watched_folder_remove, watched_folder_remove);
  put(CommandId::watched_folder_rename, watched_folder_rename);
  put(CommandId::watched_folders_list, watched_folders_list);
  return handlers;
}

constexpr std::array<CommandHandler, kCommandCount> kHandlers = make_handlers();

// Finds null entries only. A handler put under the wrong id still compiles, as all handlers have
// the same type.
constexpr bool every_command_has_a_handler() {
  return std::ranges::all_of(kHandlers, [](CommandHandler h) { return h != nullptr; });
}
// Stops the build when a new CommandId has no handler, so handler_for never returns null for a
// valid id.
static_assert(every_command_has_a_handler());

}  // namespace

// The index is not checked: the id must be one of the table's, below kCommandCount.
CommandHandler handler_for(CommandId id) { return kHandlers[static_cast<std::size_t>(id)]; }

}  // namespace tavlin::app
