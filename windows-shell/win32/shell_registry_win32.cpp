// The registry on Windows: RegOpenKeyExW and RegQueryValueExW by the reading rules (UTF-16 data),
// RegCreateKeyExW, RegSetValueExW and RegDeleteTreeW for self-registration.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/utf8.h"
#include "windows-shell/com-server/shell_registry.h"

namespace tavlin::shell {
namespace {

HKEY root_of(RootKey root) {
  switch (root) {
    case RootKey::CurrentUser: return HKEY_CURRENT_USER;
    case RootKey::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RootKey::ClassesRoot: return HKEY_CLASSES_ROOT;
  }
  // Reached only by a value outside the enumeration, as each named root returns above.
  return HKEY_CURRENT_USER;
}

// wchar_t has 16 bits on Windows, so the units carry over one to one, surrogate pairs included.
std::wstring wide(std::string_view text) {
  std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}

// Closes the key on every way out of a function. Copying is barred because two owners would close
// the same handle twice.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (key_) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  // For calls that store a new handle. Use it only while the holder is empty, as an open key would
  // be overwritten without being closed.
  HKEY* put() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The system's text for the code, then " (os error N)".
RegFailure failure_of(LSTATUS code) {
  // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the cast
  // below and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
  // arguments are passed.
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length && text) {
    std::wstring w(text, length);
    message = utf8_from_utf16(std::u16string(w.begin(), w.end()));
    LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) message.pop_back();
  // System texts end in a line break, trimmed above so that the code follows on the same line:
  // "Access is denied." and code 5 give "Access is denied. (os error 5)". A code without a text
  // leaves just the part in brackets, after its blank.
  return {static_cast<std::uint32_t>(code), message + " (os error " + std::to_string(code) + ")"};
}

}  // namespace

// A missing key, a missing value and a value that is not text all give nullopt, so a caller cannot
// tell them apart. An empty name reads the key's default value.
std::optional<std::string> read_registry_text(RootKey root, std::string_view path, std::string_view name) {
  KeyHandle key;
  if (RegOpenKeyExW(root_of(root), wide(path).c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
  std::wstring value_name = wide(name);
  std::vector<BYTE> data(256);
  DWORD type = 0;
  LSTATUS status;
  for (;;) {
    // Goes in as the buffer's capacity and comes back as the value's length in bytes, so it is set
    // anew in each round.
    DWORD size = static_cast<DWORD>(data.size());
    status = RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // Takes the reported size but at least doubles: 256 bytes grow to 700 for a value of 700, to
      // 512 for one of 300. A value that grows between two calls just costs another round.
      data.resize(std::max<std::size_t>(size, data.size() * 2));
      continue;
    }
    data.resize(size);
    break;
  }
  // REG_EXPAND_SZ text is returned as stored, with its %NAME% parts not expanded.
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)) return std::nullopt;
  std::u16string units(data.size() / 2, u'\0');
  std::memcpy(units.data(), data.data(), units.size() * 2);  // an odd last byte is left out
  while (!units.empty() && units.back() == 0) units.pop_back();
  std::string text = utf8_from_utf16(units);
  // The ending zeros are already gone, so only those between strings remain: "a", "b" stored as
  // a,0,b,0,0 becomes "a\nb".
  if (type == REG_MULTI_SZ) std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

// Creates the key if it is missing and opens it otherwise. When setting the value then fails, the
// key stays behind without it.
std::expected<void, RegFailure> write_registry_text(RootKey root, std::string_view path, std::string_view name,
                                                    std::string_view data) {
  KeyHandle key;
  LSTATUS status = RegCreateKeyExW(root_of(root), wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(failure_of(status));
  std::wstring text = wide(data);
  // The length is in bytes and includes the ending zero: "abc" is written as 8 bytes.
  status = RegSetValueExW(key.get(), wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return std::unexpected(failure_of(status));
  return {};
}

// Removes the key with its subkeys. The result is dropped, so a key that is already gone causes no
// error.
void delete_registry_tree(RootKey root, std::string_view path) {
  RegDeleteTreeW(root_of(root), wide(path).c_str());
}

}  // namespace tavlin::shell
