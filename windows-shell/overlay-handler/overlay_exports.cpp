// The module's exports; nothing else leaves it (the version script hides the rest).
#include <array>

#include "windows-shell/com-server/module_exports.h"
#include "windows-shell/overlay-handler/status_overlay.h"

namespace tavlin::shell {
namespace {

constexpr std::string_view kDisplayName = "Orvik Files -- proven badge";
constexpr std::string_view kOverlayKeys = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";

// Each class has an identifier of its own; "  OrvikFilesStamping" keeps the two leading spaces that
// sort it before other badges.
const std::string kStampedKey = std::string(kOverlayKeys) + "OrvikFilesProven";
const std::string kStampingKey = std::string(kOverlayKeys) + "  OrvikFilesStamping";
const std::array<ExtraKey, 1> kStampedExtra{{{kStampedKey, kStampedOverlayClass.text}}};
const std::array<ExtraKey, 1> kStampingExtra{{{kStampingKey, kStampingOverlayClass.text}}};

const std::array<ServerRegistration, 2> kServers{{
    {&kStampedOverlayClass, kDisplayName, kStampedExtra},
    {&kStampingOverlayClass, kDisplayName, kStampingExtra},
}};

const std::array<ServedClass, 2> kClasses{{
    {&kStampedOverlayClass.id, false, make_status_overlay},
    {&kStampingOverlayClass.id, true, make_status_overlay},
}};

}  // namespace
}  // namespace tavlin::shell

using namespace tavlin::shell;

KZT_EXPORT void kzt_overlay_handler_marker() {}

KZT_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

KZT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return export_get_class_object(kClasses, clsid, riid, ppv);
}

KZT_EXPORT HRESULT DllRegisterServer() {
  return export_register_server(kServers, reinterpret_cast<const void*>(&kzt_overlay_handler_marker));
}

KZT_EXPORT HRESULT DllUnregisterServer() { return export_unregister_server(kServers); }
