// The wait before the next sync pass after passes that ended in a fault: 5 s doubling per fault
// in a row, capped at 300 s.
#pragma once

#include <cstdint>

namespace tavlin::sync {

// The wait in seconds for the counter's value, then counts one more fault (stopping at the
// largest value).
std::uint64_t backoff_next(std::uint32_t& counter);

}  // namespace tavlin::sync
