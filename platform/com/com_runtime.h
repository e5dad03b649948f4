// The COM runtime: one shared library, so one copy per process and a module's error object reaches
// its caller. It holds task memory, BSTRs, the thread's error object, and class loading as the shell
// does it: HKCR\CLSID\{...}\InprocServer32 from the registry, dlopen, then DllGetClassObject. A
// loaded module is never closed.
#pragma once

#include "platform/com/com_abi.h"

#ifndef _WIN32

#define TAVLIN_COM_API extern "C" __attribute__((visibility("default")))

TAVLIN_COM_API void* CoTaskMemAlloc(std::size_t size);
TAVLIN_COM_API void CoTaskMemFree(void* block);

// A BSTR keeps its length in bytes in the four bytes before the text and ends with a NUL.
TAVLIN_COM_API BSTR SysAllocStringLen(const WCHAR* text, UINT length);
TAVLIN_COM_API void SysFreeString(BSTR text);
TAVLIN_COM_API UINT SysStringLen(BSTR text);

// The thread's error object: SetErrorInfo replaces it (null clears it); GetErrorInfo hands it over
// and clears it, S_FALSE with a null object when there is none.
TAVLIN_COM_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
TAVLIN_COM_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);
// Makes an error object carrying the message (length 0: up to its NUL) the thread's error object.
TAVLIN_COM_API BOOL RoOriginateErrorW(HRESULT error, UINT length, LPCWSTR message);

// The class object of an in-process server registered under HKCR\CLSID\{...}\InprocServer32.
// REGDB_E_CLASSNOTREG when the class or its path is not registered; E_FAIL when the module cannot be
// loaded or lacks DllGetClassObject.
TAVLIN_COM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID riid, void** ppv);

// An instance of an in-process class, loaded as CoGetClassObject does.
TAVLIN_COM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// Property values. Clearing frees a BSTR or a wide text and leaves VT_EMPTY.
TAVLIN_COM_API HRESULT PropVariantClear(PROPVARIANT* value);
TAVLIN_COM_API HRESULT VariantClear(VARIANT* value);
// Converts as far as the extensions need: a copy for the same type, BSTR to LPWSTR; else
// DISP_E_TYPEMISMATCH with the destination left empty.
TAVLIN_COM_API HRESULT PropVariantChangeType(PROPVARIANT* destination, REFPROPVARIANT source, DWORD flags, VARTYPE vt);

#endif  // _WIN32
