// The bodies of a module's exports, each inside the entry guard with the export's own tag; a module's
// exports file only lists its classes and registrations and forwards to these.
#pragma once

#include <span>

#include "windows-shell/com-server/class_factory.h"
#include "windows-shell/com-server/self_registration.h"

#ifdef _WIN32
#define KZT_EXPORT extern "C"
#else
#define KZT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tavlin::shell {

HRESULT export_get_class_object(std::span<const ServedClass> classes, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT export_register_server(std::span<const ServerRegistration> servers, const void* marker);
HRESULT export_unregister_server(std::span<const ServerRegistration> servers);

}  // namespace tavlin::shell
