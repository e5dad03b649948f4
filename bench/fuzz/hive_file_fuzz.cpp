// libFuzzer target of the registry hive reader: any file in the place of a hive is opened or
// refused, and its keys and values read, without a crash. The walk is bounded, since a damaged file
// may hold a key that is its own subkey.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;
using tavlin::platform::Hive;
using tavlin::platform::Registry;

const fs::path& hive_root() {
  static const fs::path root = [] {
    // In memory where there is such a place: the hive is written and synced once per input.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tavlin-hive-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return root;
}

void walk(Registry& registry, Hive hive, const std::string& path, int depth, int& budget) {
  if (auto values = registry.values(hive, path)) {
    for (const auto& named : *values) {
      (void)named.value.text();
      (void)named.value.texts();
      (void)named.value.number();
      (void)registry.get_value(hive, path, named.name);
    }
  }
  auto names = registry.subkey_names(hive, path);
  if (!names || depth == 6) return;
  for (const auto& name : *names) {
    if (--budget < 0) return;
    walk(registry, hive, path.empty() ? name : path + "\\" + name, depth + 1, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = hive_root();
  const fs::path file = root / "registry-hkcu.sqlite3";
  for (const char* left : {"registry-hkcu.sqlite3-wal", "registry-hkcu.sqlite3-shm"}) fs::remove(root / left);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  Registry registry(root);
  int budget = 64;
  walk(registry, Hive::CurrentUser, "", 0, budget);
  budget = 16;
  walk(registry, Hive::ClassesRoot, "", 0, budget);
  return 0;
}
