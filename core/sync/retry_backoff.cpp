#include "core/sync/retry_backoff.h"

#include <algorithm>
#include <limits>

namespace tavlin::sync {

std::uint64_t backoff_next(std::uint32_t& counter) {
  // The exponent stops growing at 10, so the product cannot overflow however long faults last.
  const std::uint32_t exponent = std::min<std::uint32_t>(counter, 10);
  const std::uint64_t wait = std::min<std::uint64_t>(5ull << exponent, 300);
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
  return wait;
}

}  // namespace tavlin::sync
