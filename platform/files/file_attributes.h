// The Windows attribute word of a file or folder. Linux has no hidden, system or archive mark, and a
// folder's read-only mark (only a hint to the file manager there) would lock its owner out as a
// missing write bit, so the settable bits live as decimal text in the user extended attribute
// "user.tavlin.attributes". A regular file's read-only mark is its owner write bit; no other mode
// bit is touched, a folder's never. Reading adds the directory and link bits from lstat and the
// hidden bit for a name beginning with "."; on a file system without user extended attributes a set
// succeeds and keeps nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tavlin::platform {

inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
// The bits a set may change.
inline constexpr std::uint32_t kSettableAttributes = 0x31A7;

inline constexpr const char* kAttributesName = "user.tavlin.attributes";

// The word of the path itself, a link not followed.
std::expected<std::uint32_t, std::string> get_file_attributes(const std::filesystem::path& path);
// Sets the settable bits of the word; a word without any sets "normal", which leaves no trace.
std::expected<void, std::string> set_file_attributes(const std::filesystem::path& path, std::uint32_t word);
// A symbolic link (not followed); false when the path cannot be read.
bool is_reparse_point(const std::filesystem::path& path);
// Removes a link to a folder, never its target; anything else is refused.
std::expected<void, std::string> remove_junction(const std::filesystem::path& path);

}  // namespace tavlin::platform
