// Stand-ins for what the shell hands the extensions and what they call back: shell items over real
// paths, a CF_HDROP data object, a read-only file stream, property sheet pages with a dialog the
// host drives, and starting a program. The extensions call the Windows-named functions; the shell
// host builds items and data objects and drives pages through the others.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com/com_runtime.h"

#ifndef _WIN32

// A shell item of an existing path: SIGDN_FILESYSPATH gives the path, SFGAO_FOLDER comes from stat.
TAVLIN_COM_API HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx* bind, REFIID riid, void** ppv);
TAVLIN_COM_API HRESULT SHCreateShellItemArrayFromShellItem(IShellItem* item, REFIID riid, void** ppv);

// CF_HDROP: the file count for index 0xFFFFFFFF, else the length of that name (without its NUL),
// copied into the buffer (cut to its size) when there is one.
TAVLIN_COM_API UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
TAVLIN_COM_API void ReleaseStgMedium(STGMEDIUM* medium);

// A read-only stream on an existing file; STG_E_FILENOTFOUND when it cannot be opened.
TAVLIN_COM_API HRESULT SHCreateStreamOnFileEx(LPCWSTR path, DWORD mode, DWORD attributes, BOOL create,
                                              IStream* template_stream, IStream** stream);

// Property sheet pages: the record is copied (title and template bytes too); dwSize must be the
// record's own size. A page is freed by DestroyPropertySheetPage or by the host releasing it.
TAVLIN_COM_API HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page);
TAVLIN_COM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
TAVLIN_COM_API BOOL SetDlgItemTextW(HWND window, int id, LPCWSTR text);
TAVLIN_COM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
TAVLIN_COM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);

// What a created page holds, for the host.
struct PropertySheetPage {
  PROPSHEETPAGEW record;
  std::u16string title;
  std::vector<unsigned char> dialog_template;
};

// The page's dialog as the host runs it: the texts SetDlgItemTextW set, and the window's user data.
struct DialogWindow {
  std::map<int, std::u16string> texts;
  LONG_PTR user_data = 0;
};

namespace tavlin::platform {

// Items of existing paths, in order; null when one cannot be made.
TAVLIN_COM_API IShellItemArray* make_shell_item_array(const std::vector<std::u16string>& paths);
// A data object offering the paths as CF_HDROP in global memory.
TAVLIN_COM_API IDataObject* make_drop_data_object(const std::vector<std::u16string>& paths);
// The host's end of a page: the dialog procedure's answer to a message, and the release that calls
// the page callback with PSPCB_RELEASE and frees the page.
TAVLIN_COM_API INT_PTR send_page_message(HPROPSHEETPAGE page, DialogWindow& window, UINT message, WPARAM wparam);
TAVLIN_COM_API void release_page(HPROPSHEETPAGE page);
// Starts the program with its argument vector (no shell, no PATH search) and does not wait for it;
// false when it cannot be started.
TAVLIN_COM_API bool start_program(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tavlin::platform

#endif  // _WIN32
