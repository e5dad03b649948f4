#include "core/sync/engine_pause.h"

#include <utility>

namespace tavlin::sync {

DeleteDirection mass_delete_direction(std::string_view value) {
  return value == kMassDeleteLocalToWeb ? DeleteDirection::LocalToWeb : DeleteDirection::WebToLocal;
}

std::optional<PauseReason> pause_reason(SyncEngine& engine) {
  auto held = meta_get(engine.store, kMetaMassDelete);
  if (held && *held) {
    MassDelete reason;
    reason.direction = mass_delete_direction(**held);
    auto rows = pending_list(engine.store, reason.direction == DeleteDirection::WebToLocal);
    if (rows) {
      for (auto& row : *rows) reason.files.push_back(std::move(row.rel));
    }
    reason.count = reason.files.size();
    return reason;
  }
  auto paused = meta_get(engine.store, kMetaPausedByPerson);
  if (paused && *paused) return ByPerson{};
  if (engine.metered_now) return Metered{};
  return std::nullopt;
}

}  // namespace tavlin::sync
