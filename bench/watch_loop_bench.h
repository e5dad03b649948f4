// The watch loop over a given index for the benchmarks: the program's own watcher and clocks, the
// pacer idle, battery saver off and the progress lines dropped.
#pragma once

#include <memory>
#include <string_view>

#include "app/stamping/watch_loop.h"
#include "core/index/fingerprint.h"

namespace tavlin::bench {

inline app::WatchContext quiet_watch_context(const std::filesystem::path& data, Connection index) {
  app::AppStateInit init;
  init.data_folder = data;
  init.index = std::move(index);
  app::WatchContext context;
  context.state = std::make_shared<app::AppState>(std::move(init));
  context.battery_saver_on = [] { return false; };
  context.make_pacer = [] { return std::make_unique<index::IdlePacer>(); };
  context.out = [](std::string_view) {};
  return context;
}

}  // namespace tavlin::bench
