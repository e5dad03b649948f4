// The JSON record of a folder's saved look: the folder, whether it had a desktop.ini, the two
// attribute words and whether only the columns were changed. A record that repeats a key is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tavlin::app {

struct Saved {
  std::string folder;
  bool had_desktop_ini = false;
  std::uint32_t desktop_ini_attributes = 0;
  std::uint32_t folder_attributes = 0;
  bool columns_only = false;
  bool operator==(const Saved&) const = default;
};

std::string saved_to_json(const Saved& saved);
std::expected<Saved, std::string> saved_from_json(std::string_view bytes);

}  // namespace tavlin::app
