/*
 * Adds a page to the Properties dialog when the selection is one file that the snapshot knows.
 * Initialize takes the path from the data object and keeps it under a lock; AddPages later works
 * on a copy of it, looks the file up and builds the page. Path, texts and dialog template live in
 * one heap record, whose pointer travels in the page's lParam to the dialog procedure and to the
 * callback that deletes it. Button clicks hand the record's path to launch_verb.
 */
#include "windows-shell/context-menu/status_property_sheet.h"

#include <mutex>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "base/utf8.h"
#include "platform/com/com_object.h"
#include "platform/com/shell_standins.h"
#include "windows-shell/com-server/entry_guard.h"
#include "windows-shell/com-server/index_path.h"
#include "windows-shell/com-server/trace_text.h"
#include "windows-shell/context-menu/dialog_template.h"
#include "windows-shell/context-menu/page_texts.h"
#include "windows-shell/context-menu/verb_launch.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/shell_logs.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

namespace tavlin::shell {
namespace {

using platform::ComObject;

// The page refers to the template inside this record by pointer, so the record must stay where it
// is, with its dialog vector unchanged, for as long as the page lives.
struct PageRecord {
  std::string path;
  PageTexts texts;
  std::vector<std::uint32_t> dialog;  // 4-byte aligned template
};

std::optional<std::string> dropped_path(IDataObject* data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
  std::optional<std::string> path;
  auto drop = static_cast<HDROP>(medium.hGlobal);
  // The index 0xFFFFFFFF asks for the number of files. Two selected files give 2, so the path
  // stays empty and no page is made later.
  if (DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0) == 1) {
    std::u16string buffer(1024, u'\0');
    UINT length = DragQueryFileW(drop, 0, reinterpret_cast<LPWSTR>(buffer.data()), 1024);
    // The returned length leaves out the terminator. Cutting the buffer to it removes the zero
    // padding, which would otherwise become part of the path: a 12-character path keeps 12 units.
    buffer.resize(std::min<UINT>(length, 1024));
    path = utf8_from_utf16(buffer);
  }
  // The drop handle belongs to the medium, so it is released only after the path has been copied
  // out, and also when no path was taken.
  ReleaseStgMedium(&medium);
  return path;
}

void set_item_text(HWND window, int id, const std::string& text) {
  std::u16string wide = utf16_from_utf8(text);
  SetDlgItemTextW(window, id, reinterpret_cast<LPCWSTR>(wide.c_str()));
}

INT_PTR page_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  INT_PTR answer = 0;
  guarded("PropertyPage", E_FAIL, [&] {
    if (message == WM_INITDIALOG) {
      auto* page = reinterpret_cast<PROPSHEETPAGEW*>(lparam);
      auto* record = page ? reinterpret_cast<PageRecord*>(page->lParam) : nullptr;
      answer = 1;
      if (!record) return S_OK;
      // Only WM_INITDIALOG brings the page structure in lParam. The record pointer is kept in the
      // window's user data so that later WM_COMMAND messages can find it.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
      set_item_text(window, kStampLineId, record->texts.stamp_line);
      set_item_text(window, kFingerprintId, record->texts.fingerprint);
      set_item_text(window, kVersionLineId, record->texts.version_line);
      set_item_text(window, kPlacesId, record->texts.places);
      set_item_text(window, kWhoHasItId, record->texts.who_has_it);
    } else if (message == WM_COMMAND) {
      auto* record = reinterpret_cast<PageRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      // The low 16 bits of wparam hold the control's id. The three buttons map to verb words, and
      // any other control gives -1 and is ignored.
      int id = static_cast<int>(wparam & 0xFFFF);
      int word = id == kCheckButtonId ? kDetailsWord : id == kOpenButtonId ? kOpenWord : id == kSendButtonId ? kSendWord : -1;
      if (!record || word < 0) return S_OK;
      launch_verb(record->path, word);
      answer = 1;
    }
    return S_OK;
  }, [&] { answer = 0; });
  return answer;
}

// The record is freed when the page is released, and the cleared lParam keeps a repeated release
// from deleting it twice. The result 1 matters for the creation message, where 0 would stop the
// page from being created.
UINT page_callback(HWND, UINT message, PROPSHEETPAGEW* page) {
  if (message == PSPCB_RELEASE && page && page->lParam) {
    delete reinterpret_cast<PageRecord*>(page->lParam);
    page->lParam = 0;
  }
  return 1;
}

class StatusPropertySheet final : public ComObject<IShellExtInit, IShellPropSheetExt> {
 public:
  HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE, IDataObject* data, HKEY) override {
    return guarded("PropSheetInitialize", E_FAIL, [&] {
      if (!data) return E_INVALIDARG;
      auto path = dropped_path(data);
      // The stored path is replaced even when none was found, so a second Initialize cannot leave
      // the previous file's path behind.
      shell_trace("propsheet Initialize path=" + trace_optional(path));
      *path_.lock() = std::move(path);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE AddPages(LPFNSVADDPROPSHEETPAGE add_page, LPARAM parameter) override {
    if (!add_page) return E_INVALIDARG;
    return guarded("PropSheetAddPages", S_OK, [&] { return add(add_page, parameter); });
  }

  HRESULT STDMETHODCALLTYPE ReplacePage(UINT, LPFNSVADDPROPSHEETPAGE, LPARAM) override { return E_NOTIMPL; }

 private:
  HRESULT add(LPFNSVADDPROPSHEETPAGE add_page, LPARAM parameter) {
    std::optional<std::string> path = path_.copy();
    std::string shown = path.value_or("");
    auto no_page = [&] {
      shell_trace("propsheet AddPages path=" + shown + ": no page (untracked or not made)");
      return S_OK;
    };
    auto index_path = read_index_path();
    if (!path || !index_path) return no_page();
    // The lookup needs the key form of the path, while the record below keeps the path as it was
    // handed over, for launching.
    auto entry = lookup_snapshot_entry(*index_path, shell_key(*path), false, true);
    if (!entry) return no_page();
    auto* record = new PageRecord{*path, page_texts(*entry), page_template()};
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | PSP_USECALLBACK;
    page.pResource = reinterpret_cast<decltype(page.pResource)>(record->dialog.data());
    page.pszTitle = reinterpret_cast<LPCWSTR>(u"Tavlin");
    page.pfnDlgProc = page_procedure;
    page.lParam = reinterpret_cast<LPARAM>(record);
    page.pfnCallback = page_callback;
    HPROPSHEETPAGE made = CreatePropertySheetPageW(&page);
    // No page took over the record, so it is deleted here.
    if (!made || made == reinterpret_cast<HPROPSHEETPAGE>(-1)) {
      delete record;
      return no_page();
    }
    bool added = add_page(made, parameter) != 0;
    // Destroying the refused page sends the release message to page_callback, which deletes the
    // record. Deleting it here as well would free it twice.
    if (!added) DestroyPropertySheetPage(made);
    shell_trace("propsheet AddPages path=" + shown + ": page added=" + (added ? "true" : "false"));
    return S_OK;
  }

  Guarded<std::optional<std::string>> path_{"property sheet path"};
};

}  // namespace

// The class has two COM interfaces, each with its own IUnknown base, so the cast names the one to
// convert through.
IUnknown* make_status_property_sheet() { return static_cast<IShellExtInit*>(new StatusPropertySheet); }

}  // namespace tavlin::shell
