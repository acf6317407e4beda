// Entry point and exports of MorvantixOposSO.dll (exported by name through MorvantixOposSO.def).
#include "service_object/com/COPOSScannerSOModule.h"

#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return scannerSOModule.Initialize(instance) ? TRUE : FALSE;
    return TRUE;
}

HRESULT WINAPI DllCanUnloadNow() { return scannerSOModule.CanUnloadNow(); }

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return scannerSOModule.GetClassObject(clsid, iid, out);
}

HRESULT WINAPI DllRegisterServer() { return scannerSOModule.RegisterServer(); }

HRESULT WINAPI DllUnregisterServer() { return scannerSOModule.UnregisterServer(); }

// "user" (any letter case) as the command line registers for the current user only.
HRESULT WINAPI DllInstall(BOOL install, LPCWSTR commandLine) { return scannerSOModule.Install(install, commandLine); }

}  // extern "C"
