// write-snapshot INDEX_PATH [KEY STATUS]...: writes an Explorer snapshot beside the index path with the
// program's own writer, for trying the extensions by hand and for the Windows smoke run.
#include <cstdio>
#include <vector>

#include "windows-shell/explorer-snap/snapshot_writer.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) {
    std::fputs("usage: write-snapshot INDEX_PATH [KEY STATUS]...\n", stderr);
    return 2;
  }
  std::vector<tavlin::shell::SnapshotEntry> entries;
  for (int i = 2; i + 1 < argc; i += 2) {
    tavlin::shell::SnapshotEntry entry;
    entry.key = argv[i];
    entry.status = argv[i + 1];
    entries.push_back(entry);
  }
  auto written = tavlin::shell::write_explorer_snapshot(argv[1], entries, {}, true);
  if (!written) {
    std::fprintf(stderr, "write-snapshot: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
