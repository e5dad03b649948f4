#include "windows-shell/column-handler/original_handler.h"

#include "base/utf8.h"
#include "platform/com/com_runtime.h"
#include "platform/com/guid_text.h"
#include "platform/com/shell_standins.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/com-server/shell_registry.h"

namespace tavlin::shell {
namespace {

using platform::ComPtr;

// Hands the file to the object through IInitializeWithFile, else through a stream on it.
bool initialise_with_file(IUnknown* object, std::string_view path, DWORD mode) {
  std::u16string units = utf16_from_utf8(path);
  auto wide = reinterpret_cast<LPCWSTR>(units.c_str());
  ComPtr<IInitializeWithFile> with_file;
  if (SUCCEEDED(object->QueryInterface(IID_IInitializeWithFile, with_file.put()))) {
    return SUCCEEDED(with_file->Initialize(wide, mode));
  }
  ComPtr<IInitializeWithStream> with_stream;
  if (FAILED(object->QueryInterface(IID_IInitializeWithStream, with_stream.put()))) return false;
  ComPtr<IStream> stream;
  if (FAILED(SHCreateStreamOnFileEx(wide, STGM_READ | STGM_SHARE_DENY_NONE, 0, 0, nullptr,
                                    stream.put_typed()))) {
    return false;
  }
  return SUCCEEDED(with_stream->Initialize(stream.get(), mode));
}

}  // namespace

std::optional<std::string> handler_extension(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::optional<GUID> parse_saved_clsid(std::string_view text) {
  std::string digits = trim_unicode(text);
  std::size_t start = digits.find_first_not_of("{}");
  std::size_t end = digits.find_last_not_of("{}");
  digits = start == std::string::npos ? "" : digits.substr(start, end - start + 1);
  std::erase(digits, '-');
  return platform::guid_from_hex(digits);
}

ComPtr<IPropertyStore> open_original_handler(std::string_view path, DWORD mode) {
  auto extension = handler_extension(path);
  if (!extension) return {};
  auto saved = read_registry_text(RootKey::LocalMachine, std::string(kProgramKey) + "\\OriginalHandlers", "." + *extension);
  if (!saved) return {};
  auto clsid = parse_saved_clsid(*saved);
  if (!clsid || *clsid == kPropertyHandlerClass.id) return {};
  ComPtr<IUnknown> object;
  if (FAILED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put()))) return {};
  if (!initialise_with_file(object.get(), path, mode)) return {};
  ComPtr<IPropertyStore> store;
  if (FAILED(object->QueryInterface(IID_IPropertyStore, store.put()))) return {};
  return store;
}

}  // namespace tavlin::shell
