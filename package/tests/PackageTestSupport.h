// What the package's tests share: the packages, msiexec as an administrator runs it, the kit's
// installed products, the installed folder, and registry snapshots that show what changed.
#pragma once

#include <windows.h>
#include <msi.h>

#include <map>
#include <string>
#include <vector>

namespace package_testing {

// The package of this build, one a patch version newer, and one of the same version built again
// (another product code). Windows paths. The environment variables MORVANTIX_KIT_MSI,
// MORVANTIX_NEWER_KIT_MSI and MORVANTIX_REBUILT_KIT_MSI (Linux paths) name others in their place.
std::wstring KitPackage();
std::wstring NewerKitPackage();
std::wstring RebuiltKitPackage();

// msiexec with these arguments; its exit code (0 success, 1603 a failed install), -1 when it
// did not end within the time-out.
long Msiexec(const std::wstring& arguments);
// A silent install of a package with a verbose log; properties as on msiexec's command line.
long Install(const std::wstring& package, const std::wstring& properties, const std::wstring& log);
// The log as text (Wine writes it in the ANSI code page, Windows may write UTF-16).
std::string ReadLog(const std::wstring& log);

// Product codes of the installed kits (every product with the kit's upgrade code).
std::vector<std::wstring> InstalledKits();
std::wstring ProductVersion(const std::wstring& productCode);
// INSTALLSTATE_LOCAL when the feature is installed.
INSTALLSTATE FeatureState(const std::wstring& productCode, const wchar_t* feature);
// Silently uninstalls every installed kit; false when one of them fails.
bool UninstallKits();

// "C:\Program Files\Morvantix\OPOS Kit\", the folder the package installs into.
std::wstring InstallFolder();
// Where the package makes the diagnostics log's folder.
std::wstring LogFolder();
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// The Start menu folders ("...\Programs\Morvantix OPOS Kit\") a per-machine package's shortcut
// can land in: all users' (Windows), or the installing user's (Wine's Windows Installer puts it
// there even for a per-machine install).
std::vector<std::wstring> StartMenuFolders();

// Every value under a key and its subkeys, "subkey\name" -> "type:data" (keys without values
// appear with an empty name), so that two snapshots compare whole. Empty when the key is missing.
// view: KEY_WOW64_32KEY for the 32-bit registry view, 0 for this process's own.
using RegistrySnapshot = std::map<std::wstring, std::wstring>;
RegistrySnapshot Snapshot(HKEY root, const std::wstring& path, REGSAM view = 0);
// Several keys in one snapshot, each entry prefixed with its key's path.
RegistrySnapshot Snapshot(HKEY root, const std::vector<std::wstring>& paths, REGSAM view = 0);

void WriteString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value);
void WriteNumber(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value);

}  // namespace package_testing
