// The ActiveX module: its four exports and the count of its live objects.
// A container asks DllGetClassObject for the class factory of the one control
// class, creates controls through it and unloads the module once
// DllCanUnloadNow agrees. Every call arrives on the browser's thread.
#pragma once

#include "Platform/QelPlatformComInterfaces.h"

#include <atomic>

// Class factories, controls and their OLE companions alive in the process.
// The first class object asked for while it is 0 starts the instance
// registry; the first DllCanUnloadNow that finds it 0 stops the registry.
extern std::atomic<LONG> ZoketModuleObjectCount;

extern "C" {
// A class other than the control's: CLASS_E_CLASSNOTAVAILABLE; E_FAIL when
// the instance registry cannot start.
HRESULT DllGetClassObject(REFCLSID classId, REFIID iid, void** object);
// S_FALSE while objects of the module live; otherwise stops the instance
// registry, S_OK.
HRESULT DllCanUnloadNow(void);
// Write and delete the control's registry keys. Every key is attempted; a
// key that cannot be written, or that exists and cannot be deleted, makes
// the answer SELFREG_E_CLASS.
HRESULT DllRegisterServer(void);
HRESULT DllUnregisterServer(void);
}
