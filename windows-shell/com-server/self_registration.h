// Self-registration of an extension module under HKEY_CURRENT_USER: the class key with its display
// name, InprocServer32 with the module's own path and "Apartment", and the module's extra keys, each
// with its default value. Unregistering deletes the class key, then each extra key, ignoring failures.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/com_abi.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/com-server/shell_registry.h"

namespace tavlin::shell {

struct ExtraKey {
  std::string_view path;
  std::string_view value;  // the default value written there
};

struct ServerRegistration {
  const ClassId* clsid;
  std::string_view display_name;
  std::span<const ExtraKey> extra_keys;
};

// Stops at the first failure; keys written before it stay.
std::expected<void, RegFailure> register_server(const ServerRegistration& server, std::string_view module_path);
void unregister_server(const ServerRegistration& server);

// DllRegisterServer's answer: S_OK, or E_FAIL with the failure's message in the thread's error object;
// also E_FAIL with a message when the module's own path cannot be had.
HRESULT register_servers(std::span<const ServerRegistration> servers, const void* marker);
HRESULT unregister_servers(std::span<const ServerRegistration> servers);

}  // namespace tavlin::shell
