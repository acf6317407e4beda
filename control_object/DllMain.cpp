// Entry point and exports of MorvantixScannerControl.dll (exported by name through the .def file).
#include "control_object/ScannerControlModule.h"
#include "control_object/ServiceCallRelay.h"

#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return scannerControlModule.Initialize(instance) ? TRUE : FALSE;
    // Window classes of a DLL outlive it unless it removes them.
    if (reason == DLL_PROCESS_DETACH) ServiceCallRelay::UnregisterWindowClass(instance);
    return TRUE;
}

HRESULT WINAPI DllCanUnloadNow() { return scannerControlModule.CanUnloadNow(); }

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return scannerControlModule.GetClassObject(clsid, iid, out);
}

HRESULT WINAPI DllRegisterServer() { return scannerControlModule.RegisterServer(); }

HRESULT WINAPI DllUnregisterServer() { return scannerControlModule.UnregisterServer(); }

}  // extern "C"
