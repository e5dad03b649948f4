// Writes the seed files of the snapshot fuzzer into the folder given: the writer's own output and
// the damaged files the reader must refuse.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "windows-shell/explorer-snap/snapshot_format.h"

namespace {

using tavlin::shell::SnapshotEntry;

// Writes the value low byte first over four existing bytes, so the length stays the same: 3 at
// offset 4 becomes 03 00 00 00. The string must already reach past `at + 3`.
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::vector<SnapshotEntry> entries{
      {"c:/work/a.txt", "proven", "Laptop", std::string(64, 'a'), "r1", "2024-03-05", "3", "Link"},
      {"c:/work/b \xC3\xA4.txt", "pending", "", std::string(64, 'b'), "", "", "", ""}};
  std::string good = tavlin::shell::encode_snapshot(entries, {"c:/work", "d:/links"}, true);
  // Sixteen bytes end one byte short of the entry count, which is patched below at offsets 13 to
  // 16; "cut" loses only the last three bytes.
  std::vector<std::pair<std::string, std::string>> seeds{{"good", good}, {"short", good.substr(0, 16)},
                                                         {"cut", good.substr(0, good.size() - 3)}, {"trailing", good + "xyz"}};
  // Each change works on its own copy of the good file, so a seed carries a single kind of damage.
  auto changed = [&](const char* name, auto change) {
    std::string bytes = good;
    change(bytes);
    seeds.emplace_back(name, bytes);
  };
  changed("magic", [](std::string& b) { b[0] = 'X'; });
  changed("version", [](std::string& b) { put_u32(b, 4, 3); });
  // 0xFF never occurs in valid UTF-8, and swapping one byte for one leaves the lengths as they
  // were.
  changed("utf8", [](std::string& b) { b[b.find("a.txt")] = '\xFF'; });
  changed("roots", [](std::string& b) { put_u32(b, 9, 0xFFFFFFFF); });
  changed("entries", [](std::string& b) { put_u32(b, 13, 0xFFFFFFFF); });
  changed("flag", [](std::string& b) { b[8] = 2; });
  for (const auto& [name, bytes] : seeds) std::ofstream(folder / name, std::ios::binary) << bytes;
  return 0;
}
