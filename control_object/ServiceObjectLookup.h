// Finds the service object installed for a scanner device name: the default value of
// HKEY_LOCAL_MACHINE\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\<device name> is its ProgID.
#pragma once

#include <string>
#include <string_view>

enum class LookupStatus {
    Found,
    NoSuchDevice,  // no key for the name (or a name that cannot be a key name of its own)
    NoProgId,      // the key names no ProgID
};

struct ServiceObjectLookup {
    LookupStatus status = LookupStatus::NoSuchDevice;
    std::wstring progId;
};

// An empty name, or one holding a backslash or a NUL, would open another key than its own: such
// names are no device.
ServiceObjectLookup LookUpServiceObject(std::wstring_view deviceName);
