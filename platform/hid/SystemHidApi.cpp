// The real functions: setupapi.dll, hid.dll, kernel32.dll and user32.dll, linked directly.
#include "platform/hid/HidApi.h"

namespace platform::hid {

// Entries match the fields of HidApi by position, so both must keep the same order; a field added
// at the end there without an entry here would be a null pointer. The table lasts until the
// process ends, so callers may keep the reference.
const HidApi& SystemHidApi() {
    static const HidApi api = {
        L"system",
        &::SetupDiGetClassDevsW,
        &::SetupDiEnumDeviceInterfaces,
        &::SetupDiGetDeviceInterfaceDetailW,
        &::SetupDiEnumDeviceInfo,
        &::SetupDiGetDeviceInstanceIdW,
        &::SetupDiDestroyDeviceInfoList,
        &::HidD_GetHidGuid,
        &::HidD_GetAttributes,
        &::HidD_GetSerialNumberString,
        &::HidD_GetPreparsedData,
        &::HidD_FreePreparsedData,
        &::HidP_GetCaps,
        &::HidP_GetButtonCaps,
        &::HidP_GetValueCaps,
        &::HidD_SetNumInputBuffers,
        &::CreateFileW,
        &::RegisterDeviceNotificationW,
        &::UnregisterDeviceNotification,
    };
    return api;
}

}  // namespace platform::hid
