/*
 * Plays the desktop shell for tests: it finds handler classes in the registry, creates them
 * through their class factories, calls them in the order the shell would and turns their answers
 * into plain UTF-8 text. Badges, columns, menus, property pages and file properties all go through
 * create_registered, while overlay classes and navigation entries can also be read from the
 * registry alone. In the listing functions a handler that cannot be created is passed over, so a
 * broken registration shows up as a missing answer, not as an error.
 */
#include "testing/shell_host/shell_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/com/com_runtime.h"
#include "platform/com/guid_text.h"
#include "platform/registry/registry.h"

namespace tavlin::testing {
namespace {

using platform::ComPtr;

constexpr std::string_view kOverlayKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

}  // namespace

// GetErrorInfo hands over the thread's error object and clears it, so a second call in a row
// returns an empty string. The description belongs to the caller and is freed here after copying.
std::string take_error_description() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put_typed()) != S_OK || !info) return {};
  BSTR text = nullptr;
  if (FAILED(info->GetDescription(&text))) return {};
  std::string out = utf8_from_utf16(std::u16string_view(text, SysStringLen(text)));
  SysFreeString(text);
  return out;
}

// The export must take no arguments and return an HRESULT, since the cast cannot check it. A
// module that does not load or lacks the export gives E_FAIL, the same code an export may return
// itself; the text tells them apart.
ExportResult call_module_export(const std::string& module_path, const std::string& name) {
  // Modules stay loaded, as the shell keeps them.
  void* module = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return {E_FAIL, dlerror()};
  auto call = reinterpret_cast<HRESULT (*)()>(dlsym(module, name.c_str()));
  if (!call) return {E_FAIL, "the module has no " + name};
  HRESULT hr = call();
  return {hr, FAILED(hr) ? take_error_description() : std::string()};
}

std::vector<OverlayClass> overlay_classes() {
  auto& registry = platform::registry();
  // The map sorts by identifier and keeps one class for each. The user's hive is read second, so
  // its entry replaces a machine-wide one of the same name.
  std::map<std::string, std::string> found;
  for (auto hive : {platform::Hive::LocalMachine, platform::Hive::CurrentUser}) {
    auto names = registry.subkey_names(hive, kOverlayKey);
    if (!names) continue;
    for (const auto& name : *names) {
      auto clsid = registry.get_text(hive, std::string(kOverlayKey) + "\\" + name, "");
      if (clsid) found[name] = *clsid;
    }
  }
  std::vector<OverlayClass> classes;
  for (auto& [name, clsid] : found) classes.push_back({name, clsid});
  return classes;
}

HRESULT create_registered(const std::string& clsid_text, REFIID riid, void** ppv) {
  *ppv = nullptr;
  auto clsid = platform::parse_clsid(clsid_text);
  // Text that does not parse as a class id is reported like an unknown class, so callers have one
  // kind of failure to handle.
  if (!clsid) return REGDB_E_CLASSNOTREG;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, riid, ppv);
}

std::vector<std::string> badges_of(const std::string& path) {
  std::u16string wide = utf16_from_utf8(path);
  std::vector<std::string> badges;
  for (const auto& overlay : overlay_classes()) {
    ComPtr<IShellIconOverlayIdentifier> handler;
    if (FAILED(create_registered(overlay.clsid, IID_IShellIconOverlayIdentifier, handler.put()))) continue;
    // The comparison is with S_OK because a handler says no with S_FALSE, which SUCCEEDED would
    // accept.
    if (handler->IsMemberOf(wide.c_str(), 0) == S_OK) badges.push_back(overlay.identifier);
  }
  return badges;
}

namespace {

// Class ids are registered in two ways: as the subkey's own name, which names_only returns, or in
// a value of the subkey, where an empty value_name means the default value. Subkeys without that
// value are left out.
std::vector<std::string> subkey_defaults(platform::Hive hive, const std::string& key, bool names_only,
                                         const std::string& value_name = "") {
  auto& registry = platform::registry();
  std::vector<std::string> found;
  auto names = registry.subkey_names(hive, key);
  if (!names) return found;
  for (const auto& name : *names) {
    if (names_only) {
      found.push_back(name);
      continue;
    }
    if (auto text = registry.get_text(hive, key + "\\" + name, value_name)) found.push_back(*text);
  }
  return found;
}

std::string text_of(const WCHAR* text) { return utf8_from_utf16(std::u16string_view(text)); }

// Callback for AddPages; the parameter carries the address of the caller's vector. Returning 1
// accepts the page, which makes the caller responsible for releasing it.
BOOL keep_page(HPROPSHEETPAGE page, LPARAM parameter) {
  reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(parameter)->push_back(page);
  return 1;
}

std::u16string wide(const std::string& text) { return utf16_from_utf8(text); }

}  // namespace

std::vector<std::string> column_handler_classes() {
  return subkey_defaults(platform::Hive::ClassesRoot, "Folder\\shellex\\ColumnHandlers", true);
}

std::vector<ColumnAnswer> column_answers(const std::string& folder, const std::vector<std::string>& files) {
  std::vector<ColumnAnswer> answers;
  for (const auto& clsid : column_handler_classes()) {
    ComPtr<IColumnProvider> provider;
    if (FAILED(create_registered(clsid, IID_IColumnProvider, provider.put()))) continue;
    SHCOLUMNINIT init{};
    // The buffer holds 260 units and starts zeroed, so cutting the path at 259 keeps the
    // terminating zero. File paths below are cut the same way.
    std::u16string folder_text = wide(folder).substr(0, 259);
    std::copy(folder_text.begin(), folder_text.end(), init.wszFolder);
    if (FAILED(provider->Initialize(&init))) continue;
    // A provider does not say how many columns it has; they are asked for from 0 up until the
    // answer is no longer S_OK.
    for (DWORD i = 0;; ++i) {
      SHCOLUMNINFO info{};
      if (provider->GetColumnInfo(i, &info) != S_OK) break;
      ColumnAnswer answer{text_of(info.wszTitle), {}};
      for (const auto& file : files) {
        SHCOLUMNDATA data{};
        std::u16string file_text = wide(file).substr(0, 259);
        std::copy(file_text.begin(), file_text.end(), data.wszFile);
        VARIANT value{};
        std::string shown;
        // A file without a text value still adds an empty string, so values[n] always belongs to
        // files[n]. With two files of which only the second has a value "x", the answer is "" and
        // "x".
        if (provider->GetItemData(&info.scid, &data, &value) == S_OK && value.vt == VT_BSTR) {
          shown = utf8_from_utf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
        }
        // Frees the string the provider allocated, so it must come after the copy; on a variant
        // left empty it does nothing.
        VariantClear(&value);
        answer.values.push_back(shown);
      }
      answers.push_back(std::move(answer));
    }
  }
  return answers;
}

std::vector<ComPtr<IExplorerCommand>> file_commands() {
  std::vector<ComPtr<IExplorerCommand>> commands;
  for (const auto& clsid : subkey_defaults(platform::Hive::ClassesRoot, "*\\shell", false, "ExplorerCommandHandler")) {
    ComPtr<IExplorerCommand> command;
    if (SUCCEEDED(create_registered(clsid, IID_IExplorerCommand, command.put()))) commands.push_back(std::move(command));
  }
  return commands;
}

std::vector<std::string> menu_titles(const std::vector<std::string>& files) {
  std::vector<std::u16string> paths;
  for (const auto& f : files) paths.push_back(wide(f));
  ComPtr<IShellItemArray> items;
  *items.put_typed() = platform::make_shell_item_array(paths);
  std::vector<std::string> titles;
  // The title is allocated by the command and must be freed with the COM task allocator. A failed
  // GetTitle gives an empty title, and the entry is still listed.
  auto title_of = [&](IExplorerCommand* command) {
    LPWSTR name = nullptr;
    if (FAILED(command->GetTitle(items.get(), &name))) return std::string();
    std::string text = text_of(name);
    CoTaskMemFree(name);
    return text;
  };
  for (auto& root : file_commands()) {
    // The 1 lets the command take its time, so it can work out its real state at once. A hidden
    // command is dropped together with its subcommands.
    EXPCMDSTATE state = ECS_HIDDEN;
    if (FAILED(root->GetState(items.get(), 1, &state)) || state == ECS_HIDDEN) continue;
    titles.push_back(title_of(root.get()));
    ComPtr<IEnumExplorerCommand> verbs;
    if (FAILED(root->EnumSubCommands(verbs.put_typed()))) continue;
    IExplorerCommand* verb = nullptr;
    // Each verb arrives with a reference that is released at the end of the pass. Verbs are
    // indented by two spaces under their root and "---" stands before one that asks for a
    // separator, so a menu may read "Root", "  First", "---", "  Second".
    while (verbs->Next(1, &verb, nullptr) == S_OK) {
      EXPCMDFLAGS flags = 0;
      // If the call fails, flags stays 0 and no separator is listed.
      verb->GetFlags(&flags);
      if (flags & ECF_SEPARATORBEFORE) titles.push_back("---");
      titles.push_back("  " + title_of(verb));
      verb->Release();
    }
  }
  return titles;
}

std::vector<ComPtr<IShellPropSheetExt>> sheet_handlers() {
  std::vector<ComPtr<IShellPropSheetExt>> handlers;
  for (const auto& clsid : subkey_defaults(platform::Hive::ClassesRoot, "*\\shellex\\PropertySheetHandlers", false)) {
    ComPtr<IShellPropSheetExt> handler;
    if (SUCCEEDED(create_registered(clsid, IID_IShellPropSheetExt, handler.put()))) handlers.push_back(std::move(handler));
  }
  return handlers;
}

std::vector<ShownPage> property_pages(const std::string& file) {
  std::vector<ShownPage> shown;
  for (auto& handler : sheet_handlers()) {
    ComPtr<IShellExtInit> init;
    ComPtr<IDataObject> data;
    *data.put_typed() = platform::make_drop_data_object({wide(file)});
    // A handler learns its file through Initialize, which therefore has to come before AddPages.
    // One that refuses the file contributes no pages.
    if (FAILED(handler->QueryInterface(IID_IShellExtInit, init.put())) || FAILED(init->Initialize(nullptr, data.get(), nullptr))) {
      continue;
    }
    std::vector<HPROPSHEETPAGE> pages;
    handler->AddPages(keep_page, reinterpret_cast<LPARAM>(&pages));
    for (auto* page : pages) {
      DialogWindow window;
      // The page fills in its controls when it gets this message, so the texts can be read only
      // afterwards. Each page has a window of its own, which keeps equal control ids on different
      // pages apart.
      platform::send_page_message(page, window, WM_INITDIALOG, 0);
      ShownPage result{utf8_from_utf16(page->title), {}};
      for (auto& [id, text] : window.texts) result.texts[id] = utf8_from_utf16(text);
      // The title is read from the page itself, so the release has to wait until the result is
      // built.
      platform::release_page(page);
      shown.push_back(std::move(result));
    }
  }
  return shown;
}

namespace {

constexpr std::string_view kHandlerRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";
constexpr std::string_view kOwnFormat = "{D18F6A42-3C75-4E09-B2D1-6A90E4F15C88}";
constexpr std::string_view kNameSpace = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace";
constexpr std::string_view kNewStartPanel =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";

// Returns the last extension in lower case with its dot, the form used in the registry key:
// "A.TAR.GZ" gives ".gz". Taking the file name first keeps dots in folder names out of it, and a
// name without a dot gives an empty string.
std::string extension_of(const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lower_ascii(name.substr(dot));
}

// Text can arrive in two forms: one ends at a zero, the other carries its own length. A null
// pointer or any other type gives an empty string.
std::string value_text(const PROPVARIANT& value) {
  if (value.vt == VT_LPWSTR && value.pwszVal) return text_of(value.pwszVal);
  if (value.vt == VT_BSTR && value.bstrVal)
    return utf8_from_utf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  return {};
}

}  // namespace

// No value means that there is no handler for the extension, or that it could not be created or
// refused the file. Otherwise there are exactly three answers in a fixed order, with empty text
// for a property that is not set, so a test can tell the two cases apart.
std::optional<std::vector<PropertyAnswer>> own_properties(const std::string& file) {
  const std::string extension = extension_of(file);
  if (extension.empty()) return std::nullopt;
  auto clsid = platform::registry().get_text(platform::Hive::LocalMachine, std::string(kHandlerRoot) + extension, "");
  if (!clsid) return std::nullopt;
  ComPtr<IPropertyStore> store;
  if (FAILED(create_registered(*clsid, IID_IPropertyStore, store.put()))) return std::nullopt;
  ComPtr<IInitializeWithFile> init;
  const std::u16string path = wide(file);
  // The store is created without a file and has to be given one, for reading only, before its
  // values are asked for.
  if (FAILED(store->QueryInterface(IID_IInitializeWithFile, init.put())) || FAILED(init->Initialize(path.c_str(), STGM_READ)))
    return std::nullopt;
  const auto format = platform::parse_clsid(kOwnFormat);
  std::vector<PropertyAnswer> answers;
  for (auto [pid, name] : {std::pair<DWORD, const char*>{2, "Stamped"}, {3, "Shared"}, {5, "Also in"}}) {
    PROPVARIANT value{};
    std::string shown;
    if (SUCCEEDED(store->GetValue(PROPERTYKEY{*format, pid}, &value))) shown = value_text(value);
    PropVariantClear(&value);
    answers.push_back({name, shown});
  }
  return answers;
}

std::vector<NavigationEntry> navigation_entries() {
  auto& registry = platform::registry();
  const auto hive = platform::Hive::CurrentUser;
  std::vector<NavigationEntry> entries;
  auto names = registry.subkey_names(hive, kNameSpace);
  if (!names) return entries;
  for (const auto& clsid : *names) {
    const std::string key = "Software\\Classes\\CLSID\\" + clsid;
    auto pinned = registry.get_dword(hive, key, "System.IsPinnedToNameSpaceTree");
    // Being listed under the namespace key is not enough: the class's own key must also hold the
    // pinned mark with the value 1.
    if (!pinned || *pinned != 1) continue;
    NavigationEntry entry{clsid, registry.get_text(hive, key, "").value_or(""),
                          registry.get_text(hive, key + "\\Instance\\InitPropertyBag", "TargetFolderPath").value_or(""),
                          false};
    // The class id is the name of the value here, not of a subkey. Only 1 counts as hidden; a
    // missing value leaves the entry visible on the desktop.
    auto hidden = registry.get_dword(hive, kNewStartPanel, clsid);
    entry.hidden_from_desktop = hidden && *hidden == 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tavlin::testing
