#include "windows-shell/column-handler/status_column_provider.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "platform/com/com_object.h"
#include "windows-shell/column-handler/status_values.h"
#include "windows-shell/com-server/com_values.h"
#include "windows-shell/com-server/entry_guard.h"
#include "windows-shell/com-server/index_path.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

namespace tavlin::shell {
namespace {

using platform::ComObject;

struct Column {
  DWORD pid;
  std::string_view title;
};
constexpr std::array<Column, 4> kColumns{{{kStampedPid, "Stamped"}, {kSharedPid, "Shared"},
                                          {kTypePid, "Type"}, {kAlsoInPid, "Also in"}}};

// A fixed UTF-16 field of a shell record, up to its first NUL, as text.
std::string fixed_text(const WCHAR* field, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  return utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(field), n));
}

template <std::size_t N>
void put_fixed(WCHAR (&field)[N], std::string_view text) {
  std::u16string units = utf16_from_utf8(text);
  std::size_t n = std::min(units.size(), N - 1);
  std::memcpy(field, units.data(), n * sizeof(WCHAR));
  field[n] = 0;
}

class StatusColumnProvider final : public ComObject<IColumnProvider> {
 public:
  HRESULT STDMETHODCALLTYPE Initialize(LPCSHCOLUMNINIT init) override {
    return guarded("Initialize", E_FAIL, [&] {
      covered_ = false;
      if (!init) return S_OK;
      std::string folder = fixed_text(init->wszFolder, 260);
      auto index_path = read_index_path();
      covered_ = index_path && snapshot_covers_folder(*index_path, shell_key(folder));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetColumnInfo(DWORD index, SHCOLUMNINFO* info) override {
    if (!info) return E_POINTER;
    return guarded("GetColumnInfo", E_FAIL, [&] {
      if (!covered_ || index >= kColumns.size()) return S_FALSE;
      std::memset(info, 0, sizeof *info);
      info->scid = SHCOLUMNID{kStatusFormatId, kColumns[index].pid};
      info->vt = VT_BSTR;
      info->fmt = 0;
      info->cChars = 24;
      info->csFlags = SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT;
      put_fixed(info->wszTitle, kColumns[index].title);
      put_fixed(info->wszDescription, kColumns[index].title);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetItemData(LPCSHCOLUMNID column, LPCSHCOLUMNDATA data, VARIANT* value) override {
    if (!column || !data || !value) return E_POINTER;
    return guarded("GetItemData", E_FAIL, [&] {
      if (!(column->fmtid == kStatusFormatId)) return S_FALSE;
      std::string file = fixed_text(data->wszFile, 260);
      auto index_path = read_index_path();
      if (!index_path) return S_FALSE;
      // One look-up for all three texts: three could each see another snapshot across a swap.
      auto entry = lookup_snapshot_entry(*index_path, shell_key(file), true, true);
      if (!entry) return S_FALSE;
      auto text = column_value(column->pid, entry->status, file, entry->also_in, entry->sharing);
      if (!text) return S_FALSE;
      return set_bstr_variant(value, *text) ? S_OK : E_OUTOFMEMORY;
    }, [&] { std::memset(value, 0, sizeof *value); });
  }

 private:
  bool covered_ = false;
};

}  // namespace

IUnknown* make_status_column_provider() { return static_cast<IColumnProvider*>(new StatusColumnProvider); }

}  // namespace tavlin::shell
