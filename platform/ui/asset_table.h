// The front-end compiled into the program: one brotli stream per file, keyed by its path below the
// front-end folder ("/sync.js"), with the script-source hashes the build recorded. A page request's
// path finds its key by the fixed lookup below; a stream is decompressed anew for every request.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::platform {

struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> stream;
};

struct AssetTable {
  std::span<const EmbeddedAsset> assets;         // sorted by key
  std::span<const std::string_view> script_hashes;  // "'sha256-...'", by path of the .js files
};

// The key a request path finds: the exact path, then with ".html", then with "/index.html", then
// "/index.html". A "." or ".." component finds nothing.
std::optional<std::string> find_asset_key(const AssetTable& table, std::string_view request_path);

// The media type served for a key, by its extension; text types carry charset=utf-8.
std::string media_type_for(std::string_view key);

std::expected<std::string, std::string> decompress_stream(std::span<const std::uint8_t> stream);

// The framework's view of the table: set up, get by key, list, and the hashes for a page.
class AssetProvider {
 public:
  explicit AssetProvider(AssetTable table) : table_(table) {}
  void setup() {}
  // The decompressed bytes of the asset, or none when no key matches exactly.
  std::optional<std::string> get(std::string_view key) const;
  std::vector<std::string_view> list() const;
  // No page has inline-script hashes: every page gets the script files' hashes only.
  std::span<const std::string_view> script_hashes(std::string_view page) const;
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

}  // namespace tavlin::platform
