// The HID seam: every SetupAPI, hid.dll and device-notification call that device code makes
// goes through one table of function pointers with the Windows signatures, so that a second
// table can stand in for the hardware.
//
//   SystemHidApi()   binds the real functions (setupapi.dll, hid.dll, user32.dll, kernel32.dll).
//   VirtualHidApi()  serves the devices that virtual scanners publish on this machine
//                    (see VirtualHidDirectory.h for how they are published).
//   HidApiFor(b)     one of the two for a HidBackend setting. Which one a claim uses is its
//                    own setting: the table is handed down from where the claim assembles
//                    its device stack, never looked up.
//
// Device code calls ReadFile, WriteFile, GetOverlappedResult, CancelIo and CloseHandle directly
// on the handle that the table's CreateFileW returns: with the virtual table that handle is the
// client end of a message-mode named pipe, one pipe message per HID report (report ID byte,
// then the payload zero-filled to the report length), opened for overlapped I/O when asked.
//
// What the virtual table does, function by function:
//   SetupDiGetClassDevsW        a snapshot of the published devices. With DIGCF_DEVICEINTERFACE
//                               the interfaces of the given class (only the HID class has any);
//                               with an enumerator ("HID", any letter case) or DIGCF_ALLCLASSES
//                               the device instances. DIGCF_PRESENT leaves out unplugged devices
//                               (a publisher that has unplugged its device, or has ended).
//   SetupDiEnumDeviceInterfaces,
//   SetupDiGetDeviceInterfaceDetailW,
//   SetupDiEnumDeviceInfo,
//   SetupDiGetDeviceInstanceIdW,
//   SetupDiDestroyDeviceInfoList  as Windows, on that snapshot, with Windows' size checks and
//                               error codes (ERROR_NO_MORE_ITEMS, ERROR_INSUFFICIENT_BUFFER,
//                               ERROR_INVALID_USER_BUFFER, ERROR_INVALID_HANDLE). Interface paths
//                               are in lower case as Windows writes them,
//                               \\?\hid#vid_1a2b&pid_0001#<instance>#{4d1e55b2-f16f-11cf-88cb-001111000030},
//                               unless the device declares another spelling; instance IDs are
//                               HID\VID_1A2B&PID_0001\<INSTANCE>, upper case.
//   HidD_GetHidGuid             GUID_DEVINTERFACE_HID.
//   CreateFileW                 a published device's interface path (compared without regard to
//                               letter case): opens its pipe. One client at a time: while another
//                               handle is open the call fails with ERROR_SHARING_VIOLATION, after
//                               waiting up to 0.5 s in case that handle has just been closed.
//                               An unplugged or unknown path fails with ERROR_FILE_NOT_FOUND.
//   HidD_GetSerialNumberString  the serial number the device declared, with its terminator;
//                               fails with ERROR_NOT_SUPPORTED when it declared none and
//                               ERROR_INVALID_USER_BUFFER when it does not fit whole.
//   HidD_GetAttributes,
//   HidD_GetPreparsedData,
//   HidD_FreePreparsedData,
//   HidP_GetCaps,
//   HidP_GetButtonCaps,
//   HidP_GetValueCaps           the attributes and capabilities the device declared, for a handle
//                               this process opened through the virtual CreateFileW.
//   HidD_SetNumInputBuffers     accepts 2 to 512 as Windows does; the pipe buffers regardless.
//   RegisterDeviceNotificationW,
//   UnregisterDeviceNotification  window handles only (DEVICE_NOTIFY_WINDOW_HANDLE). A
//                               registered window, in any process, receives WM_DEVICECHANGE with
//                               DBT_DEVICEARRIVAL / DBT_DEVICEREMOVECOMPLETE and a
//                               DEV_BROADCAST_DEVICEINTERFACE_W carrying the interface path
//                               when a virtual device is plugged or unplugged (sent, so the
//                               window's thread must pump messages).
#pragma once

#include "platform/hid/HidHeaders.h"
#include "platform/hid/HidSettings.h"

namespace platform::hid {

struct HidApi {
    const wchar_t* name;  // L"system" or L"virtual"; a test's own table names itself

    // SetupAPI
    decltype(&::SetupDiGetClassDevsW) SetupDiGetClassDevsW;
    decltype(&::SetupDiEnumDeviceInterfaces) SetupDiEnumDeviceInterfaces;
    decltype(&::SetupDiGetDeviceInterfaceDetailW) SetupDiGetDeviceInterfaceDetailW;
    decltype(&::SetupDiEnumDeviceInfo) SetupDiEnumDeviceInfo;
    decltype(&::SetupDiGetDeviceInstanceIdW) SetupDiGetDeviceInstanceIdW;
    decltype(&::SetupDiDestroyDeviceInfoList) SetupDiDestroyDeviceInfoList;

    // hid.dll
    decltype(&::HidD_GetHidGuid) HidD_GetHidGuid;
    decltype(&::HidD_GetAttributes) HidD_GetAttributes;
    decltype(&::HidD_GetSerialNumberString) HidD_GetSerialNumberString;
    decltype(&::HidD_GetPreparsedData) HidD_GetPreparsedData;
    decltype(&::HidD_FreePreparsedData) HidD_FreePreparsedData;
    decltype(&::HidP_GetCaps) HidP_GetCaps;
    decltype(&::HidP_GetButtonCaps) HidP_GetButtonCaps;
    decltype(&::HidP_GetValueCaps) HidP_GetValueCaps;
    decltype(&::HidD_SetNumInputBuffers) HidD_SetNumInputBuffers;

    // Device paths
    decltype(&::CreateFileW) CreateFileW;

    // Device notifications
    decltype(&::RegisterDeviceNotificationW) RegisterDeviceNotificationW;
    decltype(&::UnregisterDeviceNotification) UnregisterDeviceNotification;
};

const HidApi& SystemHidApi();
const HidApi& VirtualHidApi();

// The table a HidBackend setting names.
const HidApi& HidApiFor(HidBackend backend);

}  // namespace platform::hid
