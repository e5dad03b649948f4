/*
 * Turns a request path into a key of the embedded table, names a key's media type, and unpacks the
 * brotli stream behind it. The steps are separate: find_asset_key does the lenient lookup, while
 * AssetProvider::get compares keys exactly, so a raw request path must be resolved first. Unpacked
 * bytes are not kept between calls. The provider holds spans and views, so the storage behind its
 * table must outlive it.
 */
#include "platform/ui/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "base/encoding.h"

namespace tavlin::platform {
namespace {

// "/" + the path's non-empty components; none when one of them is "." or "..".
std::optional<std::string> key_of(std::string_view path) {
  // Empty components vanish, so "a//b/" and "/a/b" both become "/a/b".
  std::string key;
  std::size_t pos = 0;
  // The test is <= because pos may equal the size: an empty path still gets one pass with an empty
  // part. After the last part pos is size + 1, which ends the loop.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) key.append("/").append(part);
    pos = end + 1;
  }
  return key.empty() ? std::optional<std::string>("/") : key;
}

bool has_key(const AssetTable& table, std::string_view key) {
  return std::ranges::any_of(table.assets, [&](const EmbeddedAsset& a) { return a.key == key; });
}

}  // namespace

// Decoding comes before the split into components, so key_of judges the decoded text and not its
// escaped form.
std::optional<std::string> find_asset_key(const AssetTable& table, std::string_view request_path) {
  std::string_view raw = request_path;
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);
  // For "/settings/" the keys tried are "/settings", "/settings.html", "/settings/index.html" and
  // "/index.html". The last does not depend on the request, so an unknown path gets the front
  // page's key when the table has one.
  for (std::string candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    std::optional<std::string> key = key_of(candidate);
    if (key && has_key(table, *key)) return key;
  }
  return std::nullopt;
}

// Suffixes are compared case-sensitively, and no listed extension is the end of another, so their
// order does not matter.
std::string media_type_for(std::string_view key) {
  struct Type {
    std::string_view extension, media;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},        {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},          {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},                {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},                     {".png", "image/png"},
      {".ttf", "font/ttf"},                         {".woff2", "font/woff2"},
      {".woff", "font/woff"},
  };
  for (const Type& t : kTypes)
    if (key.ends_with(t.extension)) return std::string(t.media);
  return "application/octet-stream";
}

std::expected<std::string, std::string> decompress_stream(std::span<const std::uint8_t> stream) {
  struct Free {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
  };
  std::unique_ptr<BrotliDecoderState, Free> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::unexpected("brotli: no decoder");
  std::string out;
  // The decoder advances next_in and lowers avail_in itself, so each pass goes on where the last
  // one stopped.
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    std::uint8_t buffer[16384];
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Appended before the result is looked at, because the final pass delivers bytes too: 40000
    // bytes arrive as 16384, 16384 and 7232.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (r == BROTLI_DECODER_RESULT_ERROR)
      return std::unexpected(std::string("brotli: ") +
                             BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    // The whole stream was offered from the start, so a wish for more input can only mean a
    // missing end.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::unexpected("brotli: the stream is cut short");
  }
}

// A stream that fails to unpack gives none, just like an unknown key; the decoder's message is
// dropped here.
std::optional<std::string> AssetProvider::get(std::string_view key) const {
  for (const EmbeddedAsset& a : table_.assets) {
    if (a.key != key) continue;
    auto bytes = decompress_stream(a.stream);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }
  return std::nullopt;
}

std::vector<std::string_view> AssetProvider::list() const {
  std::vector<std::string_view> keys;
  for (const EmbeddedAsset& a : table_.assets) keys.push_back(a.key);
  return keys;
}

std::span<const std::string_view> AssetProvider::script_hashes(std::string_view) const {
  return table_.script_hashes;
}

}  // namespace tavlin::platform
