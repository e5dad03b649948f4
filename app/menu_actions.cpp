#include "app/menu_actions.h"

#include <variant>

#include "app/quit.h"

namespace tavlin::app {

namespace {

// "sync-now" first hides the conflict and web-trash notes of the current status, so the user's
// "sync now" also answers them.
void dismiss_answered_notes(const UiContext& context, const SyncLoopSeam& seam) {
  if (!seam.dismiss) return;
  const EngineStatus status = context.engine->status();
  const auto* attention = std::get_if<status::Attention>(&status);
  if (attention == nullptr) return;
  for (const Note& note : attention->notes) {
    if (std::holds_alternative<note::Conflict>(note) || std::holds_alternative<note::WebTrash>(note)) {
      seam.dismiss(*context.state, note);
    }
  }
}

}  // namespace

std::expected<void, std::string> run_menu_action(const UiContext& context, const CommandSeams& seams,
                                                 std::string_view id) {
  if (id == "quit") {
    quit_app(context.app);
  } else if (id == "sync-now") {
    dismiss_answered_notes(context, seams.sync_loop);
    context.engine->sync_now();
  } else if (id == "pause") {
    context.engine->pause();
  } else if (id == "resume") {
    context.engine->resume();
  } else if (id == "mass-delete-restore") {
    context.engine->resolve_mass_delete(true);
  } else if (id == "mass-delete-trash") {
    context.engine->resolve_mass_delete(false);
  } else if (seams.ui.other_action) {
    return seams.ui.other_action(context, id);
  } else {
    return std::unexpected("unknown action: " + std::string(id));
  }
  return {};
}

}  // namespace tavlin::app
