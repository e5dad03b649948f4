// The status poll: asks the service how far the submitted fingerprints have come, 500 at a time, and
// writes the answers back, so versions turn proven or listed, or go back on the queue when the
// service did not queue them. The index lock is never held while the service is asked. When files
// became stamped, the Explorer snapshot is published and the shell told which items changed.
#pragma once

#include "app/stamping/stamping_context.h"

namespace tavlin::app {

inline constexpr std::size_t kStatusChunk = 500;
inline constexpr std::size_t kMaxShellNotices = 200;

// Whether there were fingerprints to poll (false also when signed out or the index could not be read).
bool poll_status(const StampingContext& context);

}  // namespace tavlin::app
