// The module's exports; nothing else leaves it (the version script hides the rest). This module has
// no marker export: its own registration function's address finds its file.
#include <array>
#include <cstdio>

#include "platform/com/com_object.h"
#include "windows-shell/com-server/entry_guard.h"
#include "windows-shell/com-server/module_exports.h"
#include "windows-shell/context-menu/status_property_sheet.h"
#include "windows-shell/context-menu/verb_command.h"
#include "windows-shell/explorer-snap/shell_logs.h"

namespace tavlin::shell {
namespace {

const std::string kSheetHandlerKey = "Software\\Classes\\*\\shellex\\PropertySheetHandlers\\OrvikFiles";
const std::array<ExtraKey, 1> kSheetExtra{{{kSheetHandlerKey, kPropertySheetClass.text}}};
const std::array<ServerRegistration, 2> kServers{{
    {&kExplorerCommandClass, "Orvik Files -- context menu", {}},
    {&kPropertySheetClass, "Orvik Files -- Properties tab", kSheetExtra},
}};

IUnknown* make_menu_object(bool property_sheet) {
  return property_sheet ? make_status_property_sheet() : make_verb_command(ExplorerVerb::Root);
}

const std::array<ServedClass, 2> kClasses{{
    {&kExplorerCommandClass.id, false, make_menu_object},
    {&kPropertySheetClass.id, true, make_menu_object},
}};

void trace_requested(REFCLSID clsid) {
  char line[64];
  std::snprintf(line, sizeof line, "DllGetClassObject %08X-%04X", static_cast<unsigned>(clsid.Data1), static_cast<unsigned>(clsid.Data2));
  shell_trace(line);
}

}  // namespace
}  // namespace tavlin::shell

using namespace tavlin::shell;

KZT_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

KZT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (tavlin::platform::is_null_ref(clsid) || tavlin::platform::is_null_ref(riid) || !ppv) return E_POINTER;
  // The trace line comes before the class is looked at; a fault there is the guard's like any other.
  HRESULT traced = guarded("DllGetClassObject", E_FAIL, [&] {
    trace_requested(clsid);
    return S_OK;
  });
  if (FAILED(traced)) {
    *ppv = nullptr;
    return traced;
  }
  return export_get_class_object(kClasses, clsid, riid, ppv);
}

KZT_EXPORT HRESULT DllRegisterServer() {
  return export_register_server(kServers, reinterpret_cast<const void*>(&DllRegisterServer));
}

KZT_EXPORT HRESULT DllUnregisterServer() { return export_unregister_server(kServers); }
