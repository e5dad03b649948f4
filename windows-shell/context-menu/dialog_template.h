// The Properties page's dialog in memory (DLGTEMPLATE form): 12 controls, font 9 pt "Segoe UI", each
// item on a 4-byte boundary. Bytes are kept in 4-byte aligned storage.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavlin::shell {

inline constexpr int kStampLineId = 102;
inline constexpr int kFingerprintId = 103;
inline constexpr int kCheckButtonId = 104;
inline constexpr int kVersionLineId = 106;
inline constexpr int kPlacesId = 108;
inline constexpr int kWhoHasItId = 110;
inline constexpr int kSendButtonId = 120;
inline constexpr int kOpenButtonId = 121;

struct DialogItem {
  std::uint32_t style;
  std::int16_t x, y, width, height;
  std::uint16_t id;
  std::uint16_t atom;  // 0x0080 button, 0x0082 static
  std::u16string_view text;
};

// The page's items, in order.
const std::vector<DialogItem>& page_items();
// The template bytes, in 32-bit words so the storage is 4-byte aligned.
std::vector<std::uint32_t> page_template();

}  // namespace tavlin::shell
