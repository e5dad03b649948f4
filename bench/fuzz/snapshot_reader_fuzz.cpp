// libFuzzer target of the snapshot parse: any bytes either parse or are refused, and look-ups and
// folder checks on keys taken from a parsed file never read outside it. Built by scripts/fuzz.
#include <cstddef>
#include <cstdint>
#include <string>

#include "windows-shell/explorer-snap/snapshot_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = tavlin::shell::parse_snapshot(std::string(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  for (std::size_t i = 0; i < parsed->entry_count() && i < 64; ++i) {
    std::string key(parsed->entry_key(i));
    if (auto found = parsed->find(key)) (void)parsed->entry_fields(*found).status.size();
    (void)parsed->covers(key.substr(0, key.find_last_of('/')));
    (void)parsed->find(key + "x");
  }
  for (std::size_t i = 0; i < parsed->root_count() && i < 64; ++i) (void)parsed->covers(parsed->root(i));
  return 0;
}
