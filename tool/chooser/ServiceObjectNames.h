// The OPOS device names of the scanner service objects registered on this machine: the names of
// the subkeys of one registry key (the OPOS key in the program, a private key in tests).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tool {

struct RegistryKeyPath {
    HKEY root;
    std::wstring path;
};

// HKEY_LOCAL_MACHINE\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner, read in the program's own view
// (the 64-bit one for this 64-bit program).
RegistryKeyPath ScannerServiceObjectsKey();

// The subkey names in enumeration order. A key that is missing or cannot be read gives no names;
// a subkey whose name does not fit 254 characters, or whose enumeration fails otherwise, is left
// out. Each name found is also written to standard output (diagnostics for a redirected run).
std::vector<std::wstring> ListServiceObjectNames(const RegistryKeyPath& key);

}  // namespace tool
