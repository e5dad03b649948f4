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
template <>
inline const IID& iid_of<IStream>() { return IID_IStream; }
template <>
inline const IID& iid_of<IPropertyStore>() { return IID_IPropertyStore; }
template <>
inline const IID& iid_of<IInitializeWithFile>() { return IID_IInitializeWithFile; }
template <>
inline const IID& iid_of<IInitializeWithStream>() { return IID_IInitializeWithStream; }
template <>
inline const IID& iid_of<IColumnProvider>() { return IID_IColumnProvider; }
template <>
inline const IID& iid_of<IShellItem>() { return IID_IShellItem; }
template <>
inline const IID& iid_of<IShellItemArray>() { return IID_IShellItemArray; }
template <>
inline const IID& iid_of<IExplorerCommand>() { return IID_IExplorerCommand; }
template <>
inline const IID& iid_of<IEnumExplorerCommand>() { return IID_IEnumExplorerCommand; }
template <>
inline const IID& iid_of<IDataObject>() { return IID_IDataObject; }
template <>
inline const IID& iid_of<IShellExtInit>() { return IID_IShellExtInit; }
template <>
inline const IID& iid_of<IShellPropSheetExt>() { return IID_IShellPropSheetExt; }

}  // namespace tavlin::platform
