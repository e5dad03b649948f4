#include "app/windows/menu_actions.h"

#include <iostream>
#include <variant>

#include "app/account/key_store.h"
#include "app/account/sign_out.h"
#include "app/folders/add_to_tavlin.h"
#include "app/state/quit.h"
#include "app/state/sync_wire.h"
#include "app/ui/notice_memory.h"
#include "app/ui/program_windows.h"
#include "app/ui/show_notice.h"
#include "app/web/web_links.h"
#include "app/web/web_places.h"
#include "platform/shell/folder_picker.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace {

using ActionResult = std::expected<void, std::string>;

ActionResult refuse_sync(std::string_view answer) {
  show_notice("Sync didn't start", answer);
  return std::unexpected(std::string(answer));
}

ActionResult close_popover_and_show(const platform::AppHandle& app, WindowResult (*show)(const AppHandle&, std::string_view),
                                    std::string_view page) {
  close_popover(app);
  return show(app, page);
}

ActionResult sync_now(const UiContext& context) {
  bool done = false;
  {
    auto index = context.state->index.lock();
    done = setup_done(*index);
  }
  const EngineStatus status = context.engine->status();
  const bool signed_out = std::holds_alternative<status::SignedOut>(status);
  if (done) {
    if (std::holds_alternative<status::Paused>(status)) {
      return refuse_sync("Syncing is paused. Choose Resume syncing first.");
    }
    if (signed_out) return refuse_sync("You're signed out. Sign in, then sync.");
    context.engine->sync_now();
    return {};
  }
  if (signed_out) return refuse_sync("Tavlin isn't set up yet. Open Tavlin and finish setting up first.");
  return close_popover_and_show(context.app, show_setup_window, "setup.html#2");
}

// Mass deletes are answered by their own two actions, so they stay.
void dismiss_notes(const UiContext& context) {
  const EngineStatus status = context.engine->status();
  const auto* attention = std::get_if<status::Attention>(&status);
  if (attention == nullptr) return;
  bool old_folders = false;
  for (const Note& note : attention->notes) {
    if (std::holds_alternative<note::Conflict>(note) || std::holds_alternative<note::NotSynced>(note)) {
      dismiss(context.state->notices, note);
    }
    old_folders = old_folders || std::holds_alternative<note::OldFolders>(note);
  }
  if (!old_folders) return;
  auto index = context.state->index.lock();
  dismiss_old_folders_note(*index);
}

void add_picked_files(const UiContext& context) {
  close_popover(context.app);
  auto picked = platform::pick_files("Add to Tavlin");
  if (!picked) {
    // The popover is closed: the reason goes to a notice.
    show_notice("Add to Tavlin", picked.error());
    return;
  }
  for (const auto& file : *picked) {
    platform::start_thread_or_die({}, [app = context.app, path = file.string()] { run_add_verb(path, app); });
  }
}

ActionResult switch_account(const UiContext& context) {
  close_popover(context.app);
  (void)sign_out_here(*context.state, [] { return key_store(); });
  context.app->emit("signed-out", nullptr);
  return show_setup_window(context.app, "setup.html");
}

ActionResult open_folder(Engine& engine) {
  if (auto failed = engine.open_folder_in_explorer()) return std::unexpected(*failed);
  return {};
}

}  // namespace

ActionResult run_action(const UiContext& context, std::string_view id) {
  const std::string& base = context.state->web_base_url;
  const auto& app = context.app;
  Engine& engine = *context.engine;
  if (id == "help" || id == "open-web") return open_in_browser(files_page_link(base));
  if (id == "your-thread") return open_in_browser(place_link(base, "thread"));
  if (id == "quit") {
    quit_app(app);
  } else if (id == "pause") {
    engine.pause();
  } else if (id == "resume") {
    engine.resume();
  } else if (id == "dismiss") {
    dismiss_notes(context);
  } else if (id == "sign-in") {
    return close_popover_and_show(app, show_setup_window, "setup.html");
  } else if (id == "sync-now") {
    return sync_now(context);
  } else if (id == "show-both" || id == "open-folder") {
    return open_folder(engine);
  } else if (id == "see-status") {
    close_popover(app);
    return show_status_window(app);
  } else if (id == "preferences") {
    return close_popover_and_show(app, show_prefs_window, "prefs.html");
  } else if (id == "finish-setup") {
    return close_popover_and_show(app, show_setup_window, "setup.html#2");
  } else if (id == "add-to-tavlin") {
    add_picked_files(context);
  } else if (id == "switch-account") {
    return switch_account(context);
  } else if (id == "mass-delete-trash") {
    engine.resolve_mass_delete(false);
  } else if (id == "mass-delete-restore") {
    engine.resolve_mass_delete(true);
  } else {
    return std::unexpected("unknown action: " + std::string(id));
  }
  return {};
}

}  // namespace tavlin::app
