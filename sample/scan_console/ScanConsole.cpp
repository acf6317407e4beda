// ScanConsole: the smallest real POS application. It opens a scanner through the OPOS control,
// claims and enables it, and prints every label, error and status update until Ctrl+C or the
// end of its input; then it releases and closes. Integrators copy this.
//
//   ScanConsole.exe [DeviceName]        (default "MorvantixScanner")
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "opos/OposConstants.h"
#include "platform/com/ComApartment.h"
#include "sample/scan_console/EventSink.h"
#include "sample/scan_console/ScannerControl.h"
#include "tool/names/NameTables.h"

using namespace scan_console;

namespace {

// Posted to the main thread to end the message loop: from the Ctrl+C handler or the stdin
// watcher, neither of which may touch the control (it belongs to the main thread's apartment).
constexpr UINT kStopMessage = WM_APP + 1;
DWORD g_mainThread = 0;

void Print(const std::wstring& line) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), text.data(), size, nullptr,
                          nullptr);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);  // a script reading our output sees each line at once
}

std::wstring StatusUpdateName(long data) {
    switch (data) {
        case OPOS_SUE_POWER_ONLINE: return L"OPOS_SUE_POWER_ONLINE";
        case OPOS_SUE_POWER_OFF: return L"OPOS_SUE_POWER_OFF";
        case OPOS_SUE_POWER_OFFLINE: return L"OPOS_SUE_POWER_OFFLINE";
        case OPOS_SUE_POWER_OFF_OFFLINE: return L"OPOS_SUE_POWER_OFF_OFFLINE";
        default: return std::to_wstring(data);
    }
}

BOOL WINAPI OnConsoleControl(DWORD) {
    ::PostThreadMessageW(g_mainThread, kStopMessage, 0, 0);
    return TRUE;
}

class Application final : public EventHandler {
public:
    explicit Application(ScannerControl& control) : control_(control) {}

    void OnDataEvent(long) override {
        const std::wstring data = control_.GetString(kScanData);
        const std::wstring label = control_.GetString(kScanDataLabel);
        const long type = control_.GetNumber(kScanDataType);
        Print(L"data: " + data + L" | label: " + label + L" | type: " + std::to_wstring(type) + L" " +
              ScanDataTypeToText(type));
        control_.SetBool(kDataEventEnabled, true);  // one label per enable: ask for the next
    }

    void OnErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long& errorResponse) override {
        Print(L"error: " + ResultCodeToText(resultCode) + L" extended " + std::to_wstring(resultCodeExtended) +
              L" locus " + std::to_wstring(errorLocus) + L" response " + std::to_wstring(errorResponse));
        control_.SetBool(kDataEventEnabled, true);
    }

    void OnStatusUpdateEvent(long data) override {
        Print(L"status: " + std::to_wstring(data) + L" " + StatusUpdateName(data));
        control_.SetBool(kDataEventEnabled, true);
    }

    void OnDirectIOEvent(long eventNumber) override { Print(L"directio: " + std::to_wstring(eventNumber)); }

private:
    ScannerControl& control_;
};

bool Step(const wchar_t* what, long result) {
    Print(std::wstring(what) + L": " + ResultCodeToText(result));
    return result == OPOS_SUCCESS;
}

void RunMessageLoopUntilStopped() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kStopMessage) return;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring deviceName = argc > 1 ? argv[1] : L"MorvantixScanner";
    g_mainThread = ::GetCurrentThreadId();
    MSG peek;
    ::PeekMessageW(&peek, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists from now on

    platform::com::ComApartment apartment;
    if (FAILED(apartment.Result())) {
        Print(L"ScanConsole: COM could not be initialised");
        return 2;
    }
    ScannerControl control;
    if (!control.IsCreated()) {
        Print(L"ScanConsole: the OPOS Scanner control (\"OPOS.Scanner\") is not installed");
        return 2;
    }
    Application application(control);
    EventConnection events(control.Dispatch(), application);
    if (!events.IsConnected()) {
        Print(L"ScanConsole: cannot connect to the control's events");
        return 2;
    }

    if (!Step(L"Open", control.Method(kOpen, deviceName))) return 1;
    Print(L"service object: " + control.GetString(kServiceObjectDescription));
    int exitCode = 1;
    if (Step(L"ClaimDevice", control.Method(kClaimDevice, 1000L))) {
        Print(L"device: " + control.GetString(kDeviceName));
        control.SetNumber(kPowerNotify, OPOS_PN_ENABLED);  // only writable while disabled
        control.SetBool(kDecodeData, true);
        control.SetBool(kDeviceEnabled, true);
        if (Step(L"DeviceEnabled", control.GetNumber(kResultCode))) {
            control.SetBool(kDataEventEnabled, true);
            Print(L"ready: scan labels; Ctrl+C or end of input stops");
            ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
            // Blocks on stdin for the process's lifetime: detached, it ends with the process.
            std::thread([] {
                char line[256];
                while (std::fgets(line, sizeof line, stdin)) {
                }
                ::PostThreadMessageW(g_mainThread, kStopMessage, 0, 0);
            }).detach();
            RunMessageLoopUntilStopped();
            control.SetBool(kDeviceEnabled, false);
            exitCode = 0;
        }
        Step(L"ReleaseDevice", control.Method(kReleaseDevice));
    }
    Step(L"Close", control.Method(kClose));
    return exitCode;
}
