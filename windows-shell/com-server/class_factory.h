// The class factory of every extension module and the DllGetClassObject behind each module's export:
// a module lists its classes, each with its `kind` flag and the function that makes a new object.
#pragma once

#include <span>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

// Makes a new object of the kind with its creation reference, as its IUnknown.
using MakeObject = IUnknown* (*)(bool kind);

struct ServedClass {
  const GUID* clsid;
  bool kind;
  MakeObject make;
};

// E_POINTER for a null argument, CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve,
// else the factory's answer for riid (a failed query frees the factory).
HRESULT get_class_object(std::span<const ServedClass> classes, REFCLSID clsid, REFIID riid, void** ppv);

}  // namespace tavlin::shell
