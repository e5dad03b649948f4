// The stand-in for Explorer: it finds the extension classes where Explorer looks for them in the
// registry, loads them through the COM runtime as Explorer does, and calls them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_abi.h"
#include "platform/com/com_ptr.h"
#include "platform/com/shell_standins.h"

namespace tavlin::testing {

// The thread's error object's description, taken (and cleared); empty when there is none.
std::string take_error_description();

struct ExportResult {
  HRESULT hr = E_FAIL;
  std::string message;  // the error object's description after a failure
};
// Loads the module and calls one of its parameterless exports (DllRegisterServer, DllUnregisterServer,
// DllCanUnloadNow). A module that cannot be loaded or lacks the export gives E_FAIL with the reason.
ExportResult call_module_export(const std::string& module_path, const std::string& name);

// An overlay class as Explorer lists it: the identifier's key name and the class id text it names,
// from HKLM and HKCU, sorted by name.
struct OverlayClass {
  std::string identifier;
  std::string clsid;
};
std::vector<OverlayClass> overlay_classes();

// An instance of a registered class with the interface, loaded through the runtime; null on failure.
HRESULT create_registered(const std::string& clsid_text, REFIID riid, void** ppv);

// The identifiers of the overlay classes that claim the file, in the order listed.
std::vector<std::string> badges_of(const std::string& path);

// The column handler classes registered for folders (HKCR\Folder\shellex\ColumnHandlers).
std::vector<std::string> column_handler_classes();
// Each column a handler offers for the folder, with the values it gives the files ("" for none).
struct ColumnAnswer {
  std::string title;
  std::vector<std::string> values;
};
std::vector<ColumnAnswer> column_answers(const std::string& folder, const std::vector<std::string>& files);

// The Explorer commands of files (HKCR\*\shell\<verb> ExplorerCommandHandler), loaded.
std::vector<platform::ComPtr<IExplorerCommand>> file_commands();
// The titles the menu shows for the selection: the root's title and its verbs' titles (a verb with a
// separator before it comes after "---"), or nothing when the root hides itself.
std::vector<std::string> menu_titles(const std::vector<std::string>& files);

// The property sheet handlers of files (HKCR\*\shellex\PropertySheetHandlers), loaded.
std::vector<platform::ComPtr<IShellPropSheetExt>> sheet_handlers();
// The pages the handlers add for the file, each shown (WM_INITDIALOG), read back and released.
struct ShownPage {
  std::string title;
  std::map<int, std::string> texts;
};
std::vector<ShownPage> property_pages(const std::string& file);

// The three own properties of a file (Stamped, Shared, Also in) as the property handler registered
// for its extension (HKLM PropertySystem\PropertyHandlers\<ext>) gives them; none when no handler
// is registered or it does not load.
struct PropertyAnswer {
  std::string name;
  std::string value;
};
std::optional<std::vector<PropertyAnswer>> own_properties(const std::string& file);

// The entries pinned to the navigation pane (HKCU Desktop\NameSpace with a pinned class).
struct NavigationEntry {
  std::string clsid;
  std::string name;
  std::string target;
  bool hidden_from_desktop = false;
};
std::vector<NavigationEntry> navigation_entries();

}  // namespace tavlin::testing
