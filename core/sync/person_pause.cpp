#include "core/sync/person_pause.h"

#include <string>

#include "core/sync/engine_status.h"

namespace tavlin::sync {

void set_paused_by_person(SyncEngine& engine, bool on) {
  auto kept = on ? meta_set(engine.store, kMetaPausedByPerson, "1") : meta_delete(engine.store, kMetaPausedByPerson);
  // The status is read back from the database, so it shows the pause as it really stands.
  if (!kept)
    engine_log(engine, std::string("error: the pause could not be ") + (on ? "kept: " : "lifted: ") + kept.error().text());
  publish_status(engine);
}

void clear_paused_by_person(SyncEngine& engine) { set_paused_by_person(engine, false); }

}  // namespace tavlin::sync
