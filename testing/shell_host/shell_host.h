// The stand-in for Explorer: it finds the extension classes where Explorer looks for them in the
// registry, loads them through the COM runtime as Explorer does, and calls them.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com_abi.h"
#include "platform/com/com_ptr.h"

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

}  // namespace tavlin::testing
