// Wall time of one run of a piece of work, for the side-by-side figures of the benchmarks.
#pragma once

#include <chrono>

namespace tavlin::bench {

template <class Work>
double seconds_to_run(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tavlin::bench
