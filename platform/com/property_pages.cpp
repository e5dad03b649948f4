// Property sheet pages: CreatePropertySheetPageW keeps a copy of the record, its title and its dialog
// template; the host sends the dialog's messages and releases the page, as the Properties dialog does.
#include <cstring>

#include "platform/com/shell_standins.h"

namespace {

// A DLGTEMPLATE's size: its header, then menu, class, title and font name as NUL-terminated UTF-16,
// then each item aligned to 4 bytes. Only what a dialog built in memory uses is understood here.
std::size_t template_size(const unsigned char* bytes) {
  auto word_at = [&](std::size_t at) {
    std::uint16_t w;
    std::memcpy(&w, bytes + at, 2);
    return w;
  };
  auto skip_text = [&](std::size_t at) {
    while (word_at(at) != 0) at += 2;
    return at + 2;
  };
  auto skip_name = [&](std::size_t at) { return word_at(at) == 0xFFFF ? at + 4 : skip_text(at); };
  std::uint32_t style;
  std::memcpy(&style, bytes, 4);
  std::uint16_t items = word_at(8);
  std::size_t at = skip_text(skip_name(skip_name(18)));
  if (style & 0x40) at = skip_text(at + 2);
  for (std::uint16_t i = 0; i < items; ++i) {
    at = (at + 3) & ~std::size_t{3};
    at = skip_name(skip_name(at + 18));
    at += 2 + word_at(at);
  }
  return at;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* record) {
  if (!record || record->dwSize != sizeof(PROPSHEETPAGEW)) return nullptr;
  if (!(record->dwFlags & PSP_DLGINDIRECT) || !record->pResource) return nullptr;
  auto* page = new PropertySheetPage{*record, {}, {}};
  if ((record->dwFlags & PSP_USETITLE) && record->pszTitle) page->title = record->pszTitle;
  const auto* bytes = static_cast<const unsigned char*>(record->pResource);
  page->dialog_template.assign(bytes, bytes + template_size(bytes));
  page->record.pResource = page->dialog_template.data();
  page->record.pszTitle = page->title.c_str();
  return page;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return 0;
  tavlin::platform::release_page(page);
  return 1;
}

BOOL SetDlgItemTextW(HWND window, int id, LPCWSTR text) {
  if (!window) return 0;
  window->texts[id] = text ? std::u16string(text) : std::u16string();
  return 1;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (!window || index != GWLP_USERDATA) return 0;
  LONG_PTR old = window->user_data;
  window->user_data = value;
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  if (!window || index != GWLP_USERDATA) return 0;
  return window->user_data;
}

namespace tavlin::platform {

INT_PTR send_page_message(HPROPSHEETPAGE page, DialogWindow& window, UINT message, WPARAM wparam) {
  if (!page || !page->record.pfnDlgProc) return 0;
  LPARAM lparam = message == WM_INITDIALOG ? reinterpret_cast<LPARAM>(&page->record) : 0;
  return page->record.pfnDlgProc(&window, message, wparam, lparam);
}

void release_page(HPROPSHEETPAGE page) {
  if (!page) return;
  if ((page->record.dwFlags & PSP_USECALLBACK) && page->record.pfnCallback) {
    page->record.pfnCallback(nullptr, PSPCB_RELEASE, &page->record);
  }
  delete page;
}

}  // namespace tavlin::platform
