// The COM binary interface the shell extensions and their host share: GUIDs, HRESULTs and the codes
// the extensions answer, and the interfaces as pure-virtual classes whose slots follow each
// interface's method list (the first three always QueryInterface, AddRef, Release). No virtual
// destructor: objects free themselves in Release. WCHAR is UTF-16 (char16_t), as on Windows.
#pragma once

#ifdef _WIN32
// The Windows build takes the real interfaces from the toolchain's own headers.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>
#include <prsht.h>
#include <propsys.h>
#include <propvarutil.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#else

#include <cstddef>
#include <cstdint>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using BSTR = WCHAR*;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LPARAM = LONG_PTR;
using WPARAM = UINT_PTR;
using LRESULT = LONG_PTR;
using INT_PTR = std::intptr_t;
using VARTYPE = std::uint16_t;
using SFGAOF = std::uint32_t;
using HGLOBAL = void*;
using HKEY = void*;
using HDROP = void*;
using HWND = struct DialogWindow*;
using HPROPSHEETPAGE = struct PropertySheetPage*;
using HINSTANCE = void*;
using PCIDLIST_ABSOLUTE = const void*;

#define STDMETHODCALLTYPE

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr DWORD CLSCTX_INPROC_SERVER = 1;
constexpr DWORD ISIOI_ICONFILE = 1;

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

// The thread's error object: what failed, in words.
struct IErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* help_file) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* help_context) = 0;
};

struct IShellIconOverlayIdentifier : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsMemberOf(LPCWSTR path, DWORD attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOverlayInfo(LPWSTR icon_file, int icon_file_size, int* index,
                                                   DWORD* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPriority(int* priority) = 0;
};

constexpr DWORD STGM_READ = 0;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
constexpr SFGAOF SFGAO_FOLDER = 0x20000000;

// Property values: empty, BSTR and wide text are the kinds the extensions use.
enum VARENUM : VARTYPE { VT_EMPTY = 0, VT_BSTR = 8, VT_LPWSTR = 31 };

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

struct PROPVARIANT {
  VARTYPE vt;
  std::uint16_t wReserved1;
  std::uint16_t wReserved2;
  std::uint16_t wReserved3;
  union {
    BSTR bstrVal;
    LPWSTR pwszVal;
    std::uint64_t uhVal;
  };
};
using REFPROPVARIANT = const PROPVARIANT&;
using VARIANT = PROPVARIANT;

struct ISequentialStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) = 0;
};

// The reading part: the slots after Write are not used by the extensions.
struct IStream : ISequentialStream {};

struct IPropertyStore : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};

struct IInitializeWithFile : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR path, DWORD mode) = 0;
};

struct IInitializeWithStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD mode) = 0;
};

using SHCOLUMNID = PROPERTYKEY;
using LPCSHCOLUMNID = const SHCOLUMNID*;

struct SHCOLUMNINIT {
  ULONG dwFlags;
  ULONG dwReserved;
  WCHAR wszFolder[260];
};
using LPCSHCOLUMNINIT = const SHCOLUMNINIT*;

struct SHCOLUMNINFO {
  SHCOLUMNID scid;
  VARTYPE vt;
  DWORD fmt;
  UINT cChars;
  DWORD csFlags;
  WCHAR wszTitle[80];
  WCHAR wszDescription[128];
};

struct SHCOLUMNDATA {
  ULONG dwFlags;
  DWORD dwFileAttributes;
  ULONG dwReserved;
  WCHAR* pwszExt;
  WCHAR wszFile[260];
};
using LPCSHCOLUMNDATA = const SHCOLUMNDATA*;

constexpr DWORD SHCOLSTATE_TYPE_STR = 0x1;
constexpr DWORD SHCOLSTATE_ONBYDEFAULT = 0x10;

struct IColumnProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Initialize(LPCSHCOLUMNINIT init) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColumnInfo(DWORD index, SHCOLUMNINFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemData(LPCSHCOLUMNID column, LPCSHCOLUMNDATA data, VARIANT* value) = 0;
};

enum SIGDN : std::int32_t { SIGDN_FILESYSPATH = static_cast<std::int32_t>(0x80058000) };

struct IShellItem : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN form, LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF mask, SFGAOF* attributes) = 0;
};

struct IShellItemArray : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemAt(DWORD index, IShellItem** item) = 0;
};

struct IBindCtx : IUnknown {};
struct IEnumExplorerCommand;

constexpr DWORD ECS_ENABLED = 0;
constexpr DWORD ECS_HIDDEN = 2;
constexpr DWORD ECF_DEFAULT = 0;
constexpr DWORD ECF_HASSUBCOMMANDS = 1;
constexpr DWORD ECF_SEPARATORBEFORE = 0x20;
using EXPCMDSTATE = DWORD;
using EXPCMDFLAGS = DWORD;

struct IExplorerCommand : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTitle(IShellItemArray* items, LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIcon(IShellItemArray* items, LPWSTR* icon) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetToolTip(IShellItemArray* items, LPWSTR* tip) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCanonicalName(GUID* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(IShellItemArray* items, BOOL ok_to_be_slow, EXPCMDSTATE* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(IShellItemArray* items, IBindCtx* bind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFlags(EXPCMDFLAGS* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumSubCommands(IEnumExplorerCommand** commands) = 0;
};

struct IEnumExplorerCommand : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumExplorerCommand** copy) = 0;
};

// Clipboard formats and storage media: a CF_HDROP in global memory is the one kind used.
constexpr std::uint16_t CF_HDROP = 15;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_HGLOBAL = 1;

struct FORMATETC {
  std::uint16_t cfFormat;
  void* ptd;
  DWORD dwAspect;
  std::int32_t lindex;
  DWORD tymed;
};

struct STGMEDIUM {
  DWORD tymed;
  HGLOBAL hGlobal;
  IUnknown* pUnkForRelease;
};

struct IDataObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
};

// The header of a CF_HDROP block: the offset of the file list, then NUL-separated UTF-16 names ending
// with an empty one.
struct POINT {
  std::int32_t x;
  std::int32_t y;
};
struct DROPFILES {
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  BOOL fWide;
};

struct IShellExtInit : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY program_key) = 0;
};

using LPFNADDPROPSHEETPAGE = BOOL (*)(HPROPSHEETPAGE page, LPARAM parameter);
using LPFNSVADDPROPSHEETPAGE = LPFNADDPROPSHEETPAGE;

struct IShellPropSheetExt : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddPages(LPFNSVADDPROPSHEETPAGE add_page, LPARAM parameter) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReplacePage(UINT page_id, LPFNSVADDPROPSHEETPAGE replace, LPARAM parameter) = 0;
};

// Property sheet pages from an in-memory dialog template.
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr int GWLP_USERDATA = -21;
constexpr DWORD PSP_DLGINDIRECT = 0x1;
constexpr DWORD PSP_USETITLE = 0x8;
constexpr DWORD PSP_USECALLBACK = 0x80;
constexpr UINT PSPCB_RELEASE = 1;

using DLGPROC = INT_PTR (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);

// Our own record, laid out as the fourth version of the Windows structure on 64-bit (104 bytes).
struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  const void* pResource;  // the dialog template with PSP_DLGINDIRECT
  void* hIcon;
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  void* hActCtx;
  void* hbmHeader;
};
static_assert(sizeof(PROPSHEETPAGEW) == 104);

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_IShellIconOverlayIdentifier{
    0x0C6C4200, 0xC589, 0x11D0, {0x99, 0x9A, 0x00, 0xC0, 0x4F, 0xD6, 0x55, 0xE1}};
inline constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPropertyStore{0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
inline constexpr IID IID_IInitializeWithFile{
    0xB7D14566, 0x0509, 0x4CCE, {0xA7, 0x1F, 0x0A, 0x55, 0x42, 0x33, 0xBD, 0x9B}};
inline constexpr IID IID_IInitializeWithStream{
    0xB824B49D, 0x22AC, 0x4161, {0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F}};
inline constexpr IID IID_IColumnProvider{0xE8025004, 0x1C42, 0x11D2, {0xBE, 0x2C, 0x00, 0xA0, 0xC9, 0xA8, 0x3D, 0xA1}};
inline constexpr IID IID_IShellItem{0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
inline constexpr IID IID_IShellItemArray{0xB63EA76D, 0x1F85, 0x456F, {0xA1, 0x9C, 0x48, 0x15, 0x9E, 0xFA, 0x85, 0x8B}};
inline constexpr IID IID_IExplorerCommand{0xA08CE4D0, 0xFA25, 0x44AB, {0xB5, 0x7C, 0xC7, 0xB1, 0xC3, 0x23, 0xE0, 0xB9}};
inline constexpr IID IID_IEnumExplorerCommand{
    0xA88826F8, 0x186F, 0x4987, {0xAA, 0xDE, 0xEA, 0x0C, 0xEF, 0x8F, 0xBF, 0xE8}};
inline constexpr IID IID_IDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellExtInit{0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellPropSheetExt{0x000214E9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

#endif  // _WIN32

// The in-process server exports every extension module has.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
