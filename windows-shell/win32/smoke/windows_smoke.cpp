// The Windows smoke run of the three extension DLLs, under Wine in CI: loads each DLL from the
// install folder's "shell" subfolder, gets its classes as Explorer does and calls them against a
// snapshot the Linux writer put beside IndexPath. Prints "N passed, N failed"; fails on any failure.
// Usage: windows_smoke INSTALL_FOLDER (holding shell\, data\ with the snapshot, and files\).
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <prsht.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Changed only by check(); the totals are printed at the end, and a non-zero failed count sets the
// exit status.
int passed = 0;
int failed = 0;

// Records a result and lets the run go on, so a caller must still test a pointer itself before
// using it.
void check(bool ok, const char* what) {
  if (ok) ++passed;
  else ++failed;
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
}

std::wstring folder;  // the install folder

// A look-up over the reader's 5 ms budget answers nothing by design (the load still fills the cache),
// and a slow machine can take that long for the first load: answers that need the snapshot get three
// tries.
template <class F>
bool within_tries(F answer) {
  // Stops at the first success. It suits only positive answers: a wait for "no badge" would be
  // satisfied by a look-up that ran out of time.
  for (int i = 0; i < 3; ++i) {
    if (answer()) return true;
  }
  return false;
}

using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using PlainExport = HRESULT(WINAPI*)();

// The function pointers stay null when the DLL or the export is missing, and users test them
// before calling. The DLL is never unloaded during the run.
struct Dll {
  HMODULE module = nullptr;
  GetClassObject get = nullptr;
  PlainExport register_server = nullptr;
  PlainExport unregister_server = nullptr;
  std::wstring path;
};

Dll load(const wchar_t* name) {
  Dll dll;
  // The full path makes sure the DLL comes from the install folder; registration() later compares
  // this same text with the registry.
  dll.path = folder + L"\\shell\\" + name;
  dll.module = LoadLibraryW(dll.path.c_str());
  if (dll.module) {
    // GetProcAddress knows nothing of the signature, so the alias must match the export exactly,
    // calling convention included.
    dll.get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll.module, "DllGetClassObject")));
    dll.register_server = reinterpret_cast<PlainExport>(reinterpret_cast<void*>(GetProcAddress(dll.module, "DllRegisterServer")));
    dll.unregister_server =
        reinterpret_cast<PlainExport>(reinterpret_cast<void*>(GetProcAddress(dll.module, "DllUnregisterServer")));
  }
  return dll;
}

// This program includes none of the project's headers, so the identifiers are written out here and
// must equal those the DLLs serve. Some appear again as text in wmain() and registration(); change
// both forms together.
constexpr GUID kStamped{0x7C6F6E96, 0x7A35, 0x4E8B, {0x9D, 0x3A, 0x6F, 0x6F, 0x1A, 0x2C, 0x9B, 0x41}};
constexpr GUID kStamping{0x2F4B8D3A, 0x6C19, 0x4E52, {0xA7, 0xD0, 0x91, 0xC5, 0xB3, 0xE8, 0xF6, 0x04}};
constexpr GUID kPropertyHandler{0x8E3D5C71, 0x4A92, 0x4B1F, {0x9C, 0x60, 0x2D, 0x7E, 0x1F, 0x0A, 0x58, 0xB3}};
constexpr GUID kColumnProvider{0xC4A91E27, 0x5B80, 0x4D3E, {0xA1, 0xF6, 0x8E, 0x2C, 0x0B, 0x7D, 0x94, 0xA3}};
constexpr GUID kExplorerCommand{0x473FE50C, 0x4547, 0x4914, {0x89, 0x10, 0x5A, 0x30, 0xBF, 0xE2, 0xAB, 0x00}};
constexpr GUID kPropertySheet{0x5B0E7F21, 0x93C4, 0x4D68, {0x8A, 0x1F, 0x3C, 0x72, 0xD9, 0xE0, 0x4B, 0x56}};
// Not a class: the format half of a property key. Together with number 2 it names the Stamped
// property, for the column and for the property store alike.
constexpr GUID kStatusFormat{0xD18F6A42, 0x3C75, 0x4E09, {0xB2, 0xD1, 0x6A, 0x90, 0xE4, 0xF1, 0x5C, 0x88}};
// Known to none of the DLLs; used both as an interface and as a class that must be refused.
constexpr GUID kUnknownIid{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// An object of the class with the interface, through the DLL's own class factory.
template <class I>
I* create(const Dll& dll, const GUID& clsid, const IID& iid) {
  IClassFactory* factory = nullptr;
  if (!dll.get || FAILED(dll.get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
  I* object = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object));
  // The factory is no longer needed once the object exists, as the object carries its own
  // reference, which the caller must release.
  factory->Release();
  return SUCCEEDED(hr) ? object : nullptr;
}

std::wstring file(const wchar_t* name) { return folder + L"\\files\\" + name; }

void set_index_path() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Velquist\\OrvikFilesGarrowick", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  // The DLLs find the snapshot beside this path; the database file itself is not opened by this
  // program.
  std::wstring index = folder + L"\\data\\local-index.sqlite3";
  // The length is in bytes and counts the ending zero. The value is written to the real user hive
  // and remains there after the run.
  LSTATUS status = RegSetValueExW(key, L"IndexPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(index.c_str()),
                                  static_cast<DWORD>((index.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  check(status == ERROR_SUCCESS, "IndexPath set in HKCU");
}

void classes_and_factories(const Dll& dll, const GUID& clsid) {
  IClassFactory* factory = nullptr;
  check(dll.get && dll.get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK && factory,
        "DllGetClassObject gives a class factory");
  if (!factory) return;
  // Starts at 1, not null, so that the check proves the failing call cleared it, as COM requires.
  void* object = reinterpret_cast<void*>(1);
  check(factory->CreateInstance(nullptr, kUnknownIid, &object) == E_NOINTERFACE && !object,
        "CreateInstance of an unknown interface: E_NOINTERFACE");
  IUnknown* unknown = nullptr;
  check(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)) == S_OK && unknown,
        "CreateInstance of IUnknown");
  if (unknown) {
    void* none = reinterpret_cast<void*>(1);
    check(unknown->QueryInterface(kUnknownIid, &none) == E_NOINTERFACE && !none, "QueryInterface of an unknown IID");
    unknown->Release();
  }
  factory->Release();
  // The DLL's entry point is known to be present here, because a factory was obtained through it
  // above.
  void* foreign = reinterpret_cast<void*>(1);
  check(dll.get(kUnknownIid, IID_IClassFactory, &foreign) == CLASS_E_CLASSNOTAVAILABLE && !foreign,
        "a foreign class: CLASS_E_CLASSNOTAVAILABLE");
}

// Asks both classes about the same files, so that each badge is seen to appear on its own status
// and to stay away from the other's.
void overlay(const Dll& dll) {
  IShellIconOverlayIdentifier* stamped = create<IShellIconOverlayIdentifier>(dll, kStamped, IID_IShellIconOverlayIdentifier);
  IShellIconOverlayIdentifier* stamping = create<IShellIconOverlayIdentifier>(dll, kStamping, IID_IShellIconOverlayIdentifier);
  check(stamped && stamping, "both overlay classes made");
  if (!stamped || !stamping) return;
  check(within_tries([&] { return stamping->IsMemberOf(file(L"pending.txt").c_str(), 0) == S_OK; }),
        "stamping badge on a pending file");
  // Asked once, after a positive answer has shown that the snapshot loads, so S_FALSE here does
  // not just mean a slow first load.
  check(stamped->IsMemberOf(file(L"pending.txt").c_str(), 0) == S_FALSE, "no stamped badge on a pending file");
  // The name is in capitals to show that letter case does not matter to the look-up.
  check(within_tries([&] { return stamped->IsMemberOf(file(L"PROVEN.TXT").c_str(), 0) == S_OK; }),
        "stamped badge on a proven file");
  check(stamped->IsMemberOf(file(L"untracked.txt").c_str(), 0) == S_FALSE, "no badge on an untracked file");
  // The folder holds tracked files but is no entry of its own.
  check(stamped->IsMemberOf((folder + L"\\files").c_str(), 0) == S_FALSE, "no badge on a folder");
  wchar_t icon[MAX_PATH] = {};
  int index = -1;
  DWORD flags = 0;
  // The name must be the full path beside the DLL, and the attributes check proves that the icon
  // was installed there.
  check(stamped->GetOverlayInfo(icon, MAX_PATH, &index, &flags) == S_OK &&
            std::wstring(icon) == folder + L"\\shell\\overlay-proven.ico" && index == 0 && flags == ISIOI_ICONFILE &&
            GetFileAttributesW(icon) != INVALID_FILE_ATTRIBUTES,
        "GetOverlayInfo names the icon beside the DLL");
  int priority = 0;
  check(stamped->GetPriority(&priority) == S_OK && priority == 50, "GetPriority 50");
  stamped->Release();
  stamping->Release();
}

template <std::size_t N>
void put_text(WCHAR (&field)[N], const std::wstring& text) {
  // Copies at most N - 1 characters and always ends the text, so a path longer than 259 is cut in
  // a MAX_PATH field of 260.
  lstrcpynW(field, text.c_str(), static_cast<int>(N));
}

// The Stamped column of a file, as Explorer asks for it: the folder first, then the item.
std::wstring stamped_column(IColumnProvider* columns, const wchar_t* name) {
  SHCOLUMNDATA data{};
  put_text(data.wszFile, file(name));
  SHCOLUMNID column{kStatusFormat, 2};
  VARIANT value{};
  std::wstring text;
  // The text is copied before VariantClear frees the string. A failure, another type and a missing
  // value all give an empty text, so callers see just "no value".
  if (columns->GetItemData(&column, &data, &value) == S_OK && value.vt == VT_BSTR) text = value.bstrVal;
  VariantClear(&value);
  return text;
}

void column_provider(const Dll& dll) {
  IColumnProvider* columns = create<IColumnProvider>(dll, kColumnProvider, IID_IColumnProvider);
  check(columns != nullptr, "column provider made");
  if (!columns) return;
  SHCOLUMNINIT init{};
  put_text(init.wszFolder, folder + L"\\files");
  // Must come before GetColumnInfo, because the columns offered depend on the folder given here.
  check(columns->Initialize(&init) == S_OK, "column provider initialised with the files folder");
  SHCOLUMNINFO info{};
  // The title is read only after a try succeeded, since && stops at the first false part.
  check(within_tries([&] { return columns->GetColumnInfo(0, &info) == S_OK; }) && std::wstring(info.wszTitle) == L"Stamped",
        "the first column of a covered folder is Stamped");
  check(within_tries([&] { return stamped_column(columns, L"proven.txt") == L"Stamped"; }),
        "GetItemData of the Stamped column: \"Stamped\" for a proven file");
  // Comes after the proven file's positive answer, so an empty text is not due to a snapshot still
  // being loaded.
  check(stamped_column(columns, L"untracked.txt").empty(), "no Stamped value for an untracked file");
  columns->Release();
}

void property_store(const Dll& dll) {
  IInitializeWithFile* init = create<IInitializeWithFile>(dll, kPropertyHandler, IID_IInitializeWithFile);
  check(init != nullptr, "property handler made");
  if (!init) return;
  IPropertyStore* store = nullptr;
  // Initialize has to succeed before the store is asked for; the store is a second interface of
  // the same object, with a reference of its own.
  check(init->Initialize(file(L"proven.txt").c_str(), STGM_READ) == S_OK &&
            SUCCEEDED(init->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store))),
        "property handler initialised with a file");
  if (store) {
    PROPERTYKEY key{kStatusFormat, 2};
    check(within_tries([&] {
            // Each try starts with an empty value and clears it after the comparison, so a string
            // from one try is freed before the next.
            PROPVARIANT value{};
            bool ok = store->GetValue(key, &value) == S_OK && value.vt == VT_LPWSTR && std::wstring(value.pwszVal) == L"Stamped";
            PropVariantClear(&value);
            return ok;
          }),
          "GetValue of the Stamped property: \"Stamped\" as VT_LPWSTR");
    store->Release();
  }
  init->Release();
  // The column provider is served by the same DLL as the property handler.
  column_provider(dll);
}

EXPCMDSTATE state_of(IExplorerCommand* command, const wchar_t* name) {
  IShellItem* item = nullptr;
  IShellItemArray* items = nullptr;
  // 99 means that the selection could not be built, 98 below that GetState failed. Neither equals
  // ECS_ENABLED or ECS_HIDDEN, so such a failure fails the positive and the negative check alike.
  EXPCMDSTATE state = 99;
  // The shell makes an item only for a name it can resolve, so the files must really exist in the
  // files folder.
  if (SUCCEEDED(SHCreateItemFromParsingName(file(name).c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item))) &&
      SUCCEEDED(SHCreateShellItemArrayFromShellItem(item, IID_IShellItemArray, reinterpret_cast<void**>(&items)))) {
    // TRUE tells the command that it may take its time over the answer.
    if (FAILED(command->GetState(items, TRUE, &state))) state = 98;
  }
  if (items) items->Release();
  if (item) item->Release();
  return state;
}

// AddPages calls this with each page it makes; the parameter is the address of the caller's page
// variable. Returning TRUE accepts the page, and with it the duty to destroy it.
BOOL CALLBACK keep_page(HPROPSHEETPAGE page, LPARAM parameter) {
  *reinterpret_cast<HPROPSHEETPAGE*>(parameter) = page;
  return TRUE;
}

// The selection Explorer hands a property sheet handler: one file as CF_HDROP. It lives on the
// stack of its caller, so its reference count is not kept.
class DroppedFile final : public IDataObject {
 public:
  explicit DroppedFile(std::wstring path) : path_(std::move(path)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = (iid == IID_IUnknown || iid == IID_IDataObject) ? static_cast<IDataObject*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // A constant count means the object dies with its scope, whatever references are held, so a
  // handler must not use it after page_for() returns.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_POINTER;
    // tymed is a set of bits: a caller may offer several media, and global memory has to be among
    // them.
    if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    // DROPFILES, then the wide name and the empty name that ends the list.
    const SIZE_T names = (path_.size() + 2) * sizeof(wchar_t);
    // For a path of 10 characters this reserves the header and 12 units. Zeroed memory supplies
    // both ending zeros, so only the 10 characters need copying.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names);
    if (!memory) return E_OUTOFMEMORY;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the names, which follow the header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path_.c_str(), path_.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object named, whoever receives the medium owns the memory and frees it.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // The interface asks for this field to be null even when the call is not implemented.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  std::wstring path_;
};

// A fresh property sheet handler initialised with the file, as Explorer does before AddPages; the
// page it adds, or none.
HPROPSHEETPAGE page_for(const Dll& dll, const wchar_t* name) {
  IShellExtInit* init = create<IShellExtInit>(dll, kPropertySheet, IID_IShellExtInit);
  if (!init) return nullptr;
  // Lives until the function returns, after both handler references are released, so the handler
  // never sees it gone while those are held.
  DroppedFile selection(file(name));
  IShellPropSheetExt* sheet = nullptr;
  HPROPSHEETPAGE page = nullptr;
  // The handler learns its file in Initialize; AddPages then has nothing but that to decide
  // whether a page applies.
  if (init->Initialize(nullptr, &selection, nullptr) == S_OK &&
      SUCCEEDED(init->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void**>(&sheet)))) {
    // A page that arrived although the call did not return S_OK is destroyed here, so the result
    // is either a page from a successful call or null.
    if (sheet->AddPages(keep_page, reinterpret_cast<LPARAM>(&page)) != S_OK && page) {
      DestroyPropertySheetPage(page);
      page = nullptr;
    }
    sheet->Release();
  }
  init->Release();
  return page;
}

void context_menu(const Dll& dll) {
  IExplorerCommand* command = create<IExplorerCommand>(dll, kExplorerCommand, IID_IExplorerCommand);
  check(command != nullptr, "explorer command made");
  if (command) {
    // The positive question comes first, so the snapshot has been loaded by the time the hidden
    // state is checked with a single try.
    check(within_tries([&] { return state_of(command, L"proven.txt") == ECS_ENABLED; }), "menu shown for a tracked file");
    check(state_of(command, L"untracked.txt") == ECS_HIDDEN, "menu hidden for an untracked file");
    command->Release();
  }
  HPROPSHEETPAGE page = nullptr;
  // The assignment inside the condition keeps the page of the try that succeeded; failed tries
  // return null, so no page is lost between them.
  check(within_tries([&] { return (page = page_for(dll, L"proven.txt")) != nullptr; }),
        "AddPages of a sheet initialised with a stamped file adds a page");
  // The page was never put into a property sheet, which would otherwise destroy it, so it has to
  // be destroyed here.
  if (page) DestroyPropertySheetPage(page);
  HPROPSHEETPAGE none = page_for(dll, L"untracked.txt");
  check(none == nullptr, "no page for an untracked file");
  if (none) DestroyPropertySheetPage(none);
}

// A null name reads the key's default value. A missing key, another type and a text that does not
// fit in 2048 units all come back empty, so "empty" serves as "not there".
std::wstring registry_text(const std::wstring& key, const wchar_t* name) {
  wchar_t data[2048] = {};
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return L"";
  return data;
}

// Registers, checks what was written and removes it again. The class id must be one the DLL
// serves, in the text form the registry uses.
void registration(const Dll& dll, const wchar_t* clsid) {
  check(dll.register_server && dll.register_server() == S_OK, "DllRegisterServer");
  std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
  check(registry_text(key, nullptr) == dll.path, "InprocServer32 names the DLL's own path");
  // Only the overlay DLL has identifiers under Explorer's own key. This one call registers both of
  // its classes, so both are checked here.
  if (std::wstring(clsid) == L"{7C6F6E96-7A35-4E8B-9D3A-6F6F1A2C9B41}") {
    std::wstring overlays = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";
    check(registry_text(overlays + L"OrvikFilesProven", nullptr) == clsid, "stamped overlay identifier");
    // The two leading blanks are part of the key's name and must be kept.
    check(registry_text(overlays + L"  OrvikFilesStamping", nullptr) == L"{2F4B8D3A-6C19-4E52-A7D0-91C5B3E8F604}",
          "stamping overlay identifier");
  }
  // The second call finds nothing to remove and must still return S_OK.
  check(dll.unregister_server && dll.unregister_server() == S_OK && dll.unregister_server() == S_OK,
        "DllUnregisterServer twice");
  check(registry_text(key, nullptr).empty(), "registration removed");
}

}  // namespace

// Exits with 0 when every check passed, 1 when one failed and 2 when the folder argument is
// missing or there are too many.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  // Set before anything else, because the DLL paths, the test files and IndexPath are all built
  // from it.
  folder = argv[1];
  // The objects are made and called on this one thread, in a single-threaded apartment as in
  // Explorer's windows.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Has to come before the first look-up, since the DLLs read the path from the registry.
  set_index_path();
  Dll overlay_dll = load(L"kzt_overlay_handler.dll");
  Dll column_dll = load(L"kzt_column_handler.dll");
  Dll menu_dll = load(L"kzt_context_menu.dll");
  // A DLL that did not load leaves its pointers null, so the steps below record failures instead
  // of calling through them.
  check(overlay_dll.module && column_dll.module && menu_dll.module, "the three DLLs load");
  classes_and_factories(overlay_dll, kStamped);
  classes_and_factories(column_dll, kColumnProvider);
  classes_and_factories(menu_dll, kExplorerCommand);
  overlay(overlay_dll);
  property_store(column_dll);
  context_menu(menu_dll);
  // Registration can come last because the objects above are made through each DLL's own factory
  // and need no registry entry.
  registration(overlay_dll, L"{7C6F6E96-7A35-4E8B-9D3A-6F6F1A2C9B41}");
  registration(column_dll, L"{C4A91E27-5B80-4D3E-A1F6-8E2C0B7D94A3}");
  registration(menu_dll, L"{473FE50C-4547-4914-8910-5A30BFE2AB00}");
  std::printf("%d passed, %d failed\n", passed, failed);
  CoUninitialize();
  return failed == 0 ? 0 : 1;
}
