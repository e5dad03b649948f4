/*
 * Fills buffers from getrandom and converts UUIDs between 16 bytes and text. Parsing first strips
 * a prefix or braces, then reduces what is left to bare hex digits.
 */
#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "base/encoding.h"
#include "base/text.h"

namespace tavlin {

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // May return fewer bytes than asked, so the loop continues after those already filled.
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // A signal interrupted the call before any byte came; try again.
      if (errno == EINTR) continue;
      throw std::runtime_error("fatal: the operating system gave no random bytes");
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::string uuid_text(const Uuid& uuid) {
  std::string hex = to_hex(uuid);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string uuid_v4() {
  Uuid uuid;
  random_bytes(uuid);
  // The high four bits become the version: 0xff turns into 0x4f.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0f) | 0x40);
  // The top two bits become the variant 10: 0xff turns into 0xbf, so the digit printed is 8, 9, a
  // or b.
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3f) | 0x80);
  return uuid_text(uuid);
}

std::optional<Uuid> parse_uuid(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  // 9 prefix characters and 36 of UUID make 45.
  if (text.size() == kUrn.size() + 36) {
    if (!equals_ignoring_ascii_case(text.substr(0, kUrn.size()), kUrn)) return std::nullopt;
    text.remove_prefix(kUrn.size());
  } else if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
      // Refuses both a missing hyphen and one in the wrong place.
      if (hyphen_place != (text[i] == '-')) return std::nullopt;
      if (!hyphen_place) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = text;
  } else {
    return std::nullopt;
  }
  auto bytes = from_hex(digits);
  if (!bytes || bytes->size() != 16) return std::nullopt;
  Uuid uuid;
  std::copy(bytes->begin(), bytes->end(), uuid.begin());
  return uuid;
}

}  // namespace tavlin
