// Random bytes from the operating system, UUID v4 text and the standard UUID text forms.
// Running out of random bytes is fatal: the program cannot make identities or keys without them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavlin {

using Uuid = std::array<std::uint8_t, 16>;

// Fills the buffer from the OS generator; throws std::runtime_error when it cannot.
void random_bytes(std::span<std::uint8_t> out);
// A random version-4 UUID as 36 lower-case hyphenated characters.
std::string uuid_v4();
std::string uuid_text(const Uuid& uuid);
// Parses 32 hex digits, the hyphenated 8-4-4-4-12 form, that form in braces, or after "urn:uuid:"
// (any letter case). Version and variant are not checked.
std::optional<Uuid> parse_uuid(std::string_view text);

}  // namespace tavlin
