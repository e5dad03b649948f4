/*
 * Turns a watch loop's context into the one its stamping steps share, and builds the failure list
 * reply.
 */
#include "app/stamping/stamping_steps.h"

#include "app/state/sync_failures.h"
#include "platform/shell/shell_notices.h"

namespace tavlin::app {

StampingContext stamping_context_for(const WatchContext& watch) {
  StampingContext context;
  context.state = watch.state;
  context.client = service::build_http_client(watch.state->web_base_url);
  // An empty function must not replace the default clock, since calling it would throw.
  if (watch.day_clock) context.day_clock = watch.day_clock;
  context.out = watch.out;
  context.err = watch.err;
  context.snapshot = {watch.left_pane, watch.write_snapshot, watch.err};
  context.notify_updated = platform::notify_item_updated;
  return context;
}

nlohmann::json sync_failures_reply(AppState& state) {
  std::vector<FailureRow> rows;
  {
    // The lock covers only the reading; the JSON is built after it is released.
    auto db = state.index.lock();
    rows = list_sync_failures(state.data_folder, *db);
  }
  return nlohmann::json(failure_rows_json(rows));
}

}  // namespace tavlin::app
