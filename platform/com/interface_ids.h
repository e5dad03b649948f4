// The interface id of each interface the extensions implement, for QueryInterface.
#pragma once

#include "platform/com/com_abi.h"

namespace tavlin::platform {

template <class I>
const IID& iid_of();

template <>
inline const IID& iid_of<IClassFactory>() { return IID_IClassFactory; }
template <>
inline const IID& iid_of<IErrorInfo>() { return IID_IErrorInfo; }
template <>
inline const IID& iid_of<IShellIconOverlayIdentifier>() { return IID_IShellIconOverlayIdentifier; }

}  // namespace tavlin::platform
