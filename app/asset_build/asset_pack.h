// Build-time packing of the front-end folder: every file under it becomes one brotli stream (quality
// 11, 22-bit window, one shot), the .js files get their script-source hashes, and the table's C++
// source is generated from the result.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::app {

struct PackedAsset {
  std::string key;  // "/" + path below the folder, "/" separators
  std::vector<std::uint8_t> stream;
};

struct PackedFolder {
  std::vector<PackedAsset> assets;         // sorted by key
  std::vector<std::string> script_hashes;  // sorted by path
};

std::expected<std::vector<std::uint8_t>, std::string> brotli_compress(std::string_view bytes);

// "'sha256-" + base64(SHA-256 of the text with every CR LF made LF) + "'".
std::string script_source_hash(std::string_view text);

// An absent folder packs as an empty table.
std::expected<PackedFolder, std::string> pack_folder(const std::filesystem::path& folder);

// A source file defining `platform::AssetTable <function>()`; the name may carry namespaces.
std::string table_source(const PackedFolder& packed, std::string_view function);

}  // namespace tavlin::app
