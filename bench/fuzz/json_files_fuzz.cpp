// libFuzzer target of the JSON files the program reads from its data folder: view-links.json, the
// retry and failure lists, and the saved looks' records. Any bytes are read or refused, and a saved
// look read is written again as the same look.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/looks/saved_look_record.h"
#include "app/stamping/snapshot_steps.h"
#include "app/state/retry_list.h"
#include "app/state/sync_failures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavlin::app;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)parse_view_links(bytes);
  (void)retry_paths(bytes);
  (void)parse_sync_failures(bytes);
  (void)parse_sync_retry(bytes);
  if (auto saved = saved_from_json(bytes)) {
    if (saved_from_json(saved_to_json(*saved)) != saved) std::abort();
  }
  return 0;
}
