#include "windows-shell/com-server/self_registration.h"

#include "windows-shell/com-server/error_message.h"
#include "windows-shell/com-server/module_path.h"

namespace tavlin::shell {
namespace {

std::string class_key(const ServerRegistration& server) {
  return "Software\\Classes\\CLSID\\" + std::string(server.clsid->text);
}

}  // namespace

std::expected<void, RegFailure> register_server(const ServerRegistration& server, std::string_view module_path) {
  std::string key = class_key(server);
  std::string inproc = key + "\\InprocServer32";
  if (auto r = write_registry_text(RootKey::CurrentUser, key, "", server.display_name); !r) return r;
  if (auto r = write_registry_text(RootKey::CurrentUser, inproc, "", module_path); !r) return r;
  if (auto r = write_registry_text(RootKey::CurrentUser, inproc, "ThreadingModel", "Apartment"); !r) return r;
  for (const auto& extra : server.extra_keys) {
    if (auto r = write_registry_text(RootKey::CurrentUser, extra.path, "", extra.value); !r) return r;
  }
  return {};
}

void unregister_server(const ServerRegistration& server) {
  delete_registry_tree(RootKey::CurrentUser, class_key(server));
  for (const auto& extra : server.extra_keys) delete_registry_tree(RootKey::CurrentUser, extra.path);
}

HRESULT register_servers(std::span<const ServerRegistration> servers, const void* marker) {
  // A module that cannot find its own file must not register the host's path in its place.
  auto path = own_module_path(marker);
  if (!path) return fail_with_message(E_FAIL, "the module's own file could not be found");
  for (const auto& server : servers) {
    if (auto r = register_server(server, *path); !r) return fail_with_message(E_FAIL, r.error().message);
  }
  return S_OK;
}

HRESULT unregister_servers(std::span<const ServerRegistration> servers) {
  for (const auto& server : servers) unregister_server(server);
  return S_OK;
}

}  // namespace tavlin::shell
