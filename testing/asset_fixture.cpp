/*
 * Compresses each given file with Brotli and lists the results in a table, whose entries are made
 * in a second pass because growing the key and stream vectors could move what an entry refers to.
 */
#include "testing/asset_fixture.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace tavlin::testing {

AssetFixture::AssetFixture(const std::map<std::string, std::string>& files) {
  for (const auto& [key, bytes] : files) {
    std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = stream.size();
    // `size` goes in as the buffer's capacity and comes back as the compressed length.
    if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, stream.data()))
      throw std::runtime_error("asset fixture: brotli failed for " + key);
    stream.resize(size);
    keys_.push_back(key);
    streams_.push_back(std::move(stream));
  }
  for (std::size_t i = 0; i < keys_.size(); ++i) assets_.push_back({keys_[i], streams_[i]});
}

}  // namespace tavlin::testing
