#include "windows-shell/com-server/module_exports.h"

#include "windows-shell/com-server/entry_guard.h"

namespace tavlin::shell {

HRESULT export_get_class_object(std::span<const ServedClass> classes, REFCLSID clsid, REFIID riid, void** ppv) {
  return guarded(
      "DllGetClassObject", E_FAIL, [&] { return get_class_object(classes, clsid, riid, ppv); },
      [&] {
        if (ppv) *ppv = nullptr;
      });
}

HRESULT export_register_server(std::span<const ServerRegistration> servers, const void* marker) {
  return guarded("DllRegisterServer", E_FAIL, [&] { return register_servers(servers, marker); });
}

HRESULT export_unregister_server(std::span<const ServerRegistration> servers) {
  return guarded("DllUnregisterServer", E_FAIL, [&] { return unregister_servers(servers); });
}

}  // namespace tavlin::shell
