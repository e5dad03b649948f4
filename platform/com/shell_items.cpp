// Shell items over real paths and arrays of them.
#include <sys/stat.h>

#include <cstring>

#include "base/utf8.h"
#include "platform/com/com_object.h"
#include "platform/com/shell_standins.h"

namespace tavlin::platform {
namespace {

LPWSTR task_copy(std::u16string_view text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  out[text.size()] = 0;
  return out;
}

class ShellItem final : public ComObject<IShellItem> {
 public:
  ShellItem(std::u16string path, bool folder) : path_(std::move(path)), folder_(folder) {}
  HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN form, LPWSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (form != SIGDN_FILESYSPATH) return E_INVALIDARG;
    *name = task_copy(path_);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF mask, SFGAOF* attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = (folder_ ? SFGAO_FOLDER : 0) & mask;
    return S_OK;
  }

 private:
  std::u16string path_;
  bool folder_;
};

class ShellItemArray final : public ComObject<IShellItemArray> {
 public:
  explicit ShellItemArray(std::vector<IShellItem*> items) : items_(std::move(items)) {}
  ~ShellItemArray() override {
    for (auto* item : items_) item->Release();
  }
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(items_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetItemAt(DWORD index, IShellItem** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index >= items_.size()) return E_INVALIDARG;
    *item = items_[index];
    (*item)->AddRef();
    return S_OK;
  }

 private:
  std::vector<IShellItem*> items_;
};

IShellItem* make_item(std::u16string path) {
  struct stat st{};
  if (::stat(utf8_from_utf16(path).c_str(), &st) != 0) return nullptr;
  return new ShellItem(std::move(path), S_ISDIR(st.st_mode));
}

}  // namespace

IShellItemArray* make_shell_item_array(const std::vector<std::u16string>& paths) {
  std::vector<IShellItem*> items;
  for (const auto& path : paths) {
    IShellItem* item = make_item(path);
    if (!item) {
      for (auto* made : items) made->Release();
      return nullptr;
    }
    items.push_back(item);
  }
  return new ShellItemArray(std::move(items));
}

}  // namespace tavlin::platform

HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx*, REFIID riid, void** ppv) {
  if (!path || !ppv) return E_POINTER;
  *ppv = nullptr;
  IShellItem* item = tavlin::platform::make_item(path);
  if (!item) return STG_E_FILENOTFOUND;
  return tavlin::platform::hand_over(item, riid, ppv);
}

HRESULT SHCreateShellItemArrayFromShellItem(IShellItem* item, REFIID riid, void** ppv) {
  if (!item || !ppv) return E_POINTER;
  *ppv = nullptr;
  item->AddRef();
  return tavlin::platform::hand_over(new tavlin::platform::ShellItemArray({item}), riid, ppv);
}
