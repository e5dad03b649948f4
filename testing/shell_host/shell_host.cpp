#include "testing/shell_host/shell_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>

#include "base/utf8.h"
#include "platform/com/com_runtime.h"
#include "platform/com/guid_text.h"
#include "platform/registry.h"

namespace tavlin::testing {
namespace {

using platform::ComPtr;

constexpr std::string_view kOverlayKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

}  // namespace

std::string take_error_description() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put_typed()) != S_OK || !info) return {};
  BSTR text = nullptr;
  if (FAILED(info->GetDescription(&text))) return {};
  std::string out = utf8_from_utf16(std::u16string_view(text, SysStringLen(text)));
  SysFreeString(text);
  return out;
}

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
    if (handler->IsMemberOf(wide.c_str(), 0) == S_OK) badges.push_back(overlay.identifier);
  }
  return badges;
}

}  // namespace tavlin::testing
