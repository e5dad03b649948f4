/*
 * Checks the packed front-end folder from both ends: the table linked into the test is compared
 * with the fixture folder on disk, and the packing functions are called directly for noise, line
 * ends and an absent folder. Lookup by request path and media types are tested on the same kind of
 * table.
 */
#include "app/asset_build/asset_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/ui/asset_table.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
// Declared outside the unnamed namespace on purpose: inside it the name would have internal
// linkage and would not match the definition linked in.
platform::AssetTable fixture_assets();
}

namespace tavlin::app {
namespace {
namespace fs = std::filesystem;

const fs::path kFixture = TAVLIN_ASSET_FIXTURE;

TEST(AssetTable, EveryFileOfTheFolderIsOneStreamDecodingToItWithA22BitWindow) {
  platform::AssetTable table = fixture_assets();
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kFixture))
    if (entry.is_regular_file()) files.push_back("/" + entry.path().lexically_relative(kFixture).generic_string());
  // The table is sorted by key, so sorting the paths the same way lets both lists be compared
  // index by index.
  std::ranges::sort(files);
  // Stops the test on a difference, because the loop below indexes the table by the number of
  // files.
  ASSERT_EQ(table.assets.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const platform::EmbeddedAsset& asset = table.assets[i];
    EXPECT_EQ(asset.key, files[i]);
    // An empty stream has no first byte to look at. The low four bits wanted next are 1011: the
    // lowest is the set bit, and the 101 above it is 22 - 17 = 5.
    ASSERT_FALSE(asset.stream.empty()) << asset.key;
    // WBITS: a set first bit, then 22 - 17 in the next three bits.
    EXPECT_EQ(asset.stream[0] & 0x0F, 0x0B) << asset.key;
    auto decoded = platform::decompress_stream(asset.stream);
    ASSERT_TRUE(decoded) << asset.key << ": " << decoded.error();
    // The leading slash has to go: joining a path that starts with one would replace the fixture
    // folder instead of extending it.
    EXPECT_EQ(*decoded, testing::read_file(kFixture / asset.key.substr(1))) << asset.key;
  }
}

TEST(AssetTable, IncompressibleFileIsStoredAsOneUncompressedMetaBlock) {
  std::string noise = testing::read_file(kFixture / "fonts/noise.bin");
  auto stream = brotli_compress(noise);
  ASSERT_TRUE(stream);
  // Noise does not shrink, so the stream may exceed the file by 8 bytes at most: 1000 bytes may
  // become 1008.
  EXPECT_LE(stream->size(), noise.size() + 8);
}

TEST(AssetTable, ScriptHashesCoverTheScriptsByPathAndIgnoreCrLf) {
  platform::AssetTable table = fixture_assets();
  ASSERT_EQ(table.script_hashes.size(), 2u);  // crlf.js, lf.js
  EXPECT_EQ(table.script_hashes[0], table.script_hashes[1]);
  // 8 characters of opening quote and prefix, 44 of base64 for the 32-byte digest, and the closing
  // quote make 53.
  EXPECT_EQ(table.script_hashes[0].size(), 53u);
  EXPECT_TRUE(table.script_hashes[0].starts_with("'sha256-"));
  // lf.js as `openssl dgst -sha256 -binary | base64` gives it.
  EXPECT_EQ(table.script_hashes[1], "'sha256-08Y5rFL28YbnqWkgBMlVEBJ2pwQqTu6VHzO80ww1szs='");
  // Only a CR followed by LF is changed; a lone CR stays in the hashed text.
  EXPECT_NE(script_source_hash("a\rb"), script_source_hash("ab"));
}

TEST(AssetTable, RequestPathsFindTheirKeys) {
  platform::AssetTable table = fixture_assets();
  struct Case {
    std::string_view path;
    std::optional<std::string> key;
  } cases[] = {
      {"/page.html", "/page.html"},
      {"/page", "/page.html"},
      {"/page.html/", "/page.html"},
      {"/nested", "/nested/index.html"},
      {"/nested/", "/nested/index.html"},
      {"/two%20words.txt", "/two words.txt"},
      {"/fonts//noise.bin", "/fonts/noise.bin"},
      {"/Page.html", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"/nested/../page.html", std::nullopt},
      {"/nested/%2e%2e/page.html", std::nullopt},
      {"/%2e%2e/asset_build/fixture/page.html", std::nullopt},
      {"/missing", std::nullopt},
  };
  // A path may leave out ".html" or "/index.html", end in a slash or double one, and carry
  // escapes, but case counts. A ".." finds nothing, even escaped and even where it would lead to a
  // file that exists.
  for (const Case& c : cases) EXPECT_EQ(platform::find_asset_key(table, c.path), c.key) << c.path;
}

TEST(AssetTable, MediaTypesFollowTheExtension) {
  EXPECT_EQ(platform::media_type_for("/a.html"), "text/html; charset=utf-8");
  EXPECT_EQ(platform::media_type_for("/a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(platform::media_type_for("/fonts/a.ttf"), "font/ttf");
  EXPECT_EQ(platform::media_type_for("/favicon.ico"), "image/x-icon");
  EXPECT_EQ(platform::media_type_for("/a.bin"), "application/octet-stream");
}

TEST(AssetTable, AbsentFolderPacksAsAnEmptyTableAndTheSourceSaysSo) {
  testing::TempDir dir;
  auto packed = pack_folder(dir / "none");
  ASSERT_TRUE(packed);
  EXPECT_TRUE(packed->assets.empty());
  std::string source = table_source(*packed, "tavlin::app::nothing");
  // C++ has no zero-length arrays, so the count of 0 is given apart from kAssets.
  EXPECT_NE(source.find("std::span(kAssets, 0)"), std::string::npos);
}

}  // namespace
}  // namespace tavlin::app
