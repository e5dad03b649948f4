/*
 * Converts bytes to and from hex and base64 text and decodes percent escapes. The base64url pair
 * is a thin layer that swaps two characters and the padding and leaves the rest to the standard
 * pair, so its decoder inherits the same strict check.
 */
#include "base/encoding.h"

#include <openssl/evp.h>

namespace tavlin {

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
  return out;
}

// Gives 0 to 15, or -1 for a character that is not a hex digit; callers test for the negative
// value.
static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Bytes> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_value(hex[i]);
    int lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int hi = -1, lo = -1;
    // Both digits must lie inside the text, so the "%" in "100%" or "%4" leaves hi and lo at -1
    // and is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // Four characters for each started group of three bytes: 1 byte gives 4, 4 bytes give 8. The
  // encoder also writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock tolerates surrounding white space, so other characters are refused before it
  // runs.
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
              c == '=';
    if (!ok) return std::nullopt;
  }
  Bytes out(3 * text.size() / 4);
  int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // The decoder counts padded places as zero bytes: "Zg==" yields 3, and taking off 2 leaves the
  // single byte "f".
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(written) - padding);
  // Only the canonical text of the bytes is accepted: no "=" inside, no stray bits in the padding.
  if (base64_encode(out) != text) return std::nullopt;
  return out;
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string text = base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return text;
}

std::optional<Bytes> base64url_decode(std::string_view text) {
  std::string standard(text);
  for (char& c : standard) {
    // The standard alphabet's own characters and padding are refused here, so a text has only one
    // accepted spelling.
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/' || c == '=') return std::nullopt;
  }
  while (standard.size() % 4 != 0) standard += '=';
  // A length one over a multiple of four gets three "=" above, and the canonical check then
  // refuses it.
  return base64_decode(standard);
}

}  // namespace tavlin
