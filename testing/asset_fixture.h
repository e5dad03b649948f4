// A small asset table made at run time for tests of the UI host: each file compressed as the build
// tool does it, owned by the fixture.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/asset_table.h"

namespace tavlin::testing {

class AssetFixture {
 public:
  // key ("/page.html") -> file bytes
  explicit AssetFixture(const std::map<std::string, std::string>& files);
  AssetFixture(const AssetFixture&) = delete;
  AssetFixture& operator=(const AssetFixture&) = delete;
  platform::AssetTable table() const { return {assets_, {}}; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<platform::EmbeddedAsset> assets_;
};

}  // namespace tavlin::testing
