// The module's exports; nothing else leaves it (the version script hides the rest).
#include <array>

#include "windows-shell/column-handler/status_column_provider.h"
#include "windows-shell/column-handler/status_property_store.h"
#include "windows-shell/com-server/module_exports.h"

namespace tavlin::shell {
namespace {

constexpr std::string_view kDisplayName = "Orvik Files columns";
const std::string kFolderColumns = "Software\\Classes\\Folder\\shellex\\ColumnHandlers\\" + std::string(kColumnHandlerClass.text);
const std::string kDirectoryColumns =
    "Software\\Classes\\Directory\\shellex\\ColumnHandlers\\" + std::string(kColumnHandlerClass.text);
const std::array<ExtraKey, 2> kExtra{{{kFolderColumns, kDisplayName}, {kDirectoryColumns, kDisplayName}}};
const std::array<ServerRegistration, 1> kServers{{{&kColumnHandlerClass, kDisplayName, kExtra}}};

IUnknown* make_column_object(bool property_handler) {
  return property_handler ? make_status_property_store() : make_status_column_provider();
}

const std::array<ServedClass, 2> kClasses{{
    {&kPropertyHandlerClass.id, true, make_column_object},
    {&kColumnHandlerClass.id, false, make_column_object},
}};

}  // namespace
}  // namespace tavlin::shell

using namespace tavlin::shell;

KZT_EXPORT void kzt_column_handler_marker() {}

KZT_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

KZT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return export_get_class_object(kClasses, clsid, riid, ppv);
}

KZT_EXPORT HRESULT DllRegisterServer() {
  return export_register_server(kServers, reinterpret_cast<const void*>(&kzt_column_handler_marker));
}

KZT_EXPORT HRESULT DllUnregisterServer() { return export_unregister_server(kServers); }
