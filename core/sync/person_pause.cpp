#include "core/sync/person_pause.h"

#include "core/sync/engine_status.h"

namespace tavlin::sync {

void set_paused_by_person(SyncEngine& engine, bool on) {
  if (on)
    (void)meta_set(engine.store, kMetaPausedByPerson, "1");
  else
    (void)meta_delete(engine.store, kMetaPausedByPerson);
  publish_status(engine);
}

void clear_paused_by_person(SyncEngine& engine) { set_paused_by_person(engine, false); }

}  // namespace tavlin::sync
