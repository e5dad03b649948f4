// embed_assets FOLDER OUTPUT FUNCTION: writes the asset table's source for every file under FOLDER.
#include <cstdio>
#include <fstream>

#include "app/asset_build/asset_pack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed_assets FOLDER OUTPUT FUNCTION\n");
    return 2;
  }
  auto packed = tavlin::app::pack_folder(argv[1]);
  if (!packed) {
    std::fprintf(stderr, "embed_assets: %s\n", packed.error().c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << tavlin::app::table_source(*packed, argv[3]);
  out.close();
  if (!out) {
    std::fprintf(stderr, "embed_assets: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
