// The send step: the user's retries back onto the queue, then every due version sent as proof
// records in batches of at most 1000, each record's outcome kept (sent, put off with a back-off,
// or someone else's). A batch the service refuses as a whole is sent again in halves, down to single
// records, so one bad record cannot hold back the queue behind it.
#pragma once

#include "app/stamping/stamping_context.h"

namespace tavlin::app {

inline constexpr std::int64_t kBatchLimit = 1000;

void send_queued_batches(const StampingContext& context);

}  // namespace tavlin::app
