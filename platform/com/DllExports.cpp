// The entry point and the exports of every COM server DLL of ours, one copy for all: a DLL adds
// this file to its sources and defines its one module object (ComModule::Current()); its .def
// file names the exports it offers.
#include "platform/com/ComModule.h"

#include <windows.h>

using platform::com::ComModule;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    ComModule* module = ComModule::Current();
    if (reason == DLL_PROCESS_ATTACH) return module && module->Initialize(instance) ? TRUE : FALSE;
    if (reason == DLL_PROCESS_DETACH && module) module->Unload();
    return TRUE;
}

HRESULT WINAPI DllCanUnloadNow() { return ComModule::Current()->CanUnloadNow(); }

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return ComModule::Current()->GetClassObject(clsid, iid, out);
}

HRESULT WINAPI DllRegisterServer() { return ComModule::Current()->RegisterServer(); }

HRESULT WINAPI DllUnregisterServer() { return ComModule::Current()->UnregisterServer(); }

// "user" (any letter case) as the command line registers for the current user only.
HRESULT WINAPI DllInstall(BOOL install, LPCWSTR commandLine) { return ComModule::Current()->Install(install, commandLine); }

}  // extern "C"
