// A data object offering files as CF_HDROP: a DROPFILES header and the UTF-16 names in one block of
// global memory, which the receiver frees with ReleaseStgMedium.
#include <cstdlib>
#include <cstring>

#include "platform/com/com_object.h"
#include "platform/com/shell_standins.h"

namespace tavlin::platform {
namespace {

class DropDataObject final : public ComObject<IDataObject> {
 public:
  explicit DropDataObject(std::vector<std::u16string> paths) : paths_(std::move(paths)) {}
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_POINTER;
    if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DISP_E_TYPEMISMATCH;
    std::u16string names;
    for (const auto& path : paths_) names += path + u'\0';
    names += u'\0';
    std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(WCHAR);
    auto* block = static_cast<unsigned char*>(std::calloc(1, size));
    if (!block) return E_OUTOFMEMORY;
    DROPFILES header{sizeof(DROPFILES), {0, 0}, 0, 1};
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, names.data(), names.size() * sizeof(WCHAR));
    *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
    return S_OK;
  }

 private:
  std::vector<std::u16string> paths_;
};

}  // namespace

IDataObject* make_drop_data_object(const std::vector<std::u16string>& paths) { return new DropDataObject(paths); }

}  // namespace tavlin::platform

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  if (!drop) return 0;
  DROPFILES header{};
  std::memcpy(&header, drop, sizeof header);
  const auto* names = reinterpret_cast<const WCHAR*>(static_cast<const unsigned char*>(drop) + header.pFiles);
  UINT count = 0;
  while (*names) {
    std::u16string_view name(names);
    if (count == index) {
      auto length = static_cast<UINT>(name.size());
      if (buffer && size > 0) {
        UINT copied = length < size - 1 ? length : size - 1;
        std::memcpy(buffer, name.data(), copied * sizeof(WCHAR));
        buffer[copied] = 0;
        return copied;
      }
      return length;
    }
    ++count;
    names += name.size() + 1;
  }
  return index == 0xFFFFFFFFu ? count : 0;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->tymed == TYMED_HGLOBAL) std::free(medium->hGlobal);
  if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
  *medium = STGMEDIUM{};
}
