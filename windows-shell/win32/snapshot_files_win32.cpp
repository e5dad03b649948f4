// The file seam on Windows: files opened with read, write and delete sharing, so the program's
// rename of a new snapshot is never blocked by a reader; paths built from UTF-16.
#include <windows.h>

#include "base/utf8.h"
#include "windows-shell/explorer-snap/snapshot_files.h"

namespace tavlin::shell {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

FileHandle open_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  return FileHandle(CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<FileIdentity> identity_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  auto join = [](DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; };
  return FileIdentity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                      join(info.nFileSizeHigh, info.nFileSizeLow),
                      static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  std::u16string wide = utf16_from_utf8(text);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

std::optional<std::string> local_app_data() {
  const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
  if (!value || !*value) return std::nullopt;
  std::wstring wide(value);
  return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  FileHandle file = open_file(path, 0, OPEN_EXISTING);
  if (!file.valid()) return std::nullopt;
  return identity_of(file.get());
}

std::optional<FileContent> read_file_content(const std::filesystem::path& path, std::uint64_t limit) {
  FileHandle file = open_file(path, GENERIC_READ, OPEN_EXISTING);
  if (!file.valid()) return std::nullopt;
  auto identity = identity_of(file.get());
  if (!identity || identity->size > limit) return std::nullopt;
  FileContent content{std::string(static_cast<std::size_t>(identity->size), '\0'), *identity};
  std::size_t done = 0;
  while (done < content.bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.bytes.size() - done, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(file.get(), content.bytes.data() + done, chunk, &read, nullptr) || read == 0) return std::nullopt;
    done += read;
  }
  return content;
}

std::optional<char> read_first_byte(const std::filesystem::path& path) {
  FileHandle file = open_file(path, GENERIC_READ, OPEN_EXISTING);
  if (!file.valid()) return std::nullopt;
  char byte = 0;
  DWORD read = 0;
  if (!ReadFile(file.get(), &byte, 1, &read, nullptr) || read != 1) return std::nullopt;
  return byte;
}

void append_line(const std::filesystem::path& path, std::string_view text) {
  FileHandle file = open_file(path, FILE_APPEND_DATA, OPEN_ALWAYS);
  if (!file.valid()) return;
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool file_exists(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tavlin::shell
