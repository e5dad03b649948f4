#include "platform/files/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace tavlin::platform {

namespace {

std::string os_error(int error) { return std::generic_category().message(error); }

bool dotted(const std::filesystem::path& path) { return path.filename().string().starts_with('.'); }

// The stored bits; none when the attribute is missing, unreadable or not a number.
std::uint32_t stored_word(const std::filesystem::path& path) {
  std::array<char, 16> text{};
  const ssize_t got = ::lgetxattr(path.c_str(), kAttributesName, text.data(), text.size());
  if (got <= 0) return 0;
  std::uint32_t word = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + got, word);
  if (error != std::errc{} || end != text.data() + got) return 0;
  return word & kSettableAttributes & ~kAttributeNormal;
}

bool unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

std::expected<void, std::string> store_word(const std::filesystem::path& path, std::uint32_t word) {
  if (word == 0) {
    if (::removexattr(path.c_str(), kAttributesName) == 0 || errno == ENODATA || unsupported(errno)) return {};
    return std::unexpected(os_error(errno));
  }
  const std::string text = std::to_string(word);
  if (::setxattr(path.c_str(), kAttributesName, text.data(), text.size(), 0) == 0 || unsupported(errno)) return {};
  return std::unexpected(os_error(errno));
}

std::expected<void, std::string> set_owner_write(const std::filesystem::path& path, const struct stat& meta,
                                                 bool writable) {
  const mode_t mode = writable ? (meta.st_mode | S_IWUSR) : (meta.st_mode & ~S_IWUSR);
  if ((mode & 07777) == (meta.st_mode & 07777)) return {};
  if (::chmod(path.c_str(), mode & 07777) != 0) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace

std::expected<std::uint32_t, std::string> get_file_attributes(const std::filesystem::path& path) {
  struct stat meta {};
  if (::lstat(path.c_str(), &meta) != 0) return std::unexpected(os_error(errno));
  std::uint32_t word = stored_word(path);
  if (S_ISLNK(meta.st_mode)) {
    word |= kAttributeReparsePoint;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) word |= kAttributeDirectory;
  } else if (S_ISDIR(meta.st_mode)) {
    word |= kAttributeDirectory;
  } else if (S_ISREG(meta.st_mode)) {
    word &= ~kAttributeReadOnly;
    if ((meta.st_mode & S_IWUSR) == 0) word |= kAttributeReadOnly;
  }
  if (dotted(path)) word |= kAttributeHidden;
  return word;
}

std::expected<void, std::string> set_file_attributes(const std::filesystem::path& path, std::uint32_t word) {
  struct stat meta {};
  if (::stat(path.c_str(), &meta) != 0) return std::unexpected(os_error(errno));
  std::uint32_t bits = word & kSettableAttributes & ~kAttributeNormal;
  // A leading "." already reads as hidden; storing it too would outlive a put-back.
  if (dotted(path)) bits &= ~kAttributeHidden;
  if (!S_ISREG(meta.st_mode)) return store_word(path, bits);
  const bool writable = (bits & kAttributeReadOnly) == 0;
  bits &= ~kAttributeReadOnly;
  // The extended attribute of a file wants its write bit, so it is written while the file has one.
  if (writable) {
    if (auto set = set_owner_write(path, meta, true); !set) return set;
    return store_word(path, bits);
  }
  if (auto stored = store_word(path, bits); !stored) return stored;
  return set_owner_write(path, meta, false);
}

bool is_reparse_point(const std::filesystem::path& path) {
  struct stat meta {};
  return ::lstat(path.c_str(), &meta) == 0 && S_ISLNK(meta.st_mode);
}

std::expected<void, std::string> remove_junction(const std::filesystem::path& path) {
  if (!is_reparse_point(path)) return std::unexpected(std::string("not a junction; refused"));
  if (::unlink(path.c_str()) != 0) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace tavlin::platform
