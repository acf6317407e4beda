// The Windows headers for SetupAPI, hid.dll and device notifications, in one place.
// The mingw-w64 HID headers declare their functions without C linkage, so a C++ caller
// would look for mangled names that hid.dll does not export: wrap them here once.
#pragma once

#include <windows.h>

#include <dbt.h>
#include <setupapi.h>

extern "C" {
#include <hidusage.h>
#include <hidsdi.h>
#include <hidpi.h>
}
