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
#include "opos_client/COposScanner.h"
#include "opos_client/ControlHost.h"
#include "opos_client/ScannerEvents.h"
#include "platform/com/ComApartment.h"
#include "platform/com/ComError.h"
#include "platform/text/TextConversion.h"
#include "tool/names/NameTables.h"

using opos_client::COposScanner;

namespace {

// Posted to the main thread to end the message loop: from the Ctrl+C handler or the stdin
// watcher, neither of which may touch the control (it belongs to the main thread's apartment).
constexpr UINT kStopMessage = WM_APP + 1;
DWORD g_mainThread = 0;

void Print(const std::wstring& line) {
    std::string text = platform::text::Utf8(line);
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

class Application final : public opos_client::ScannerEvents {
public:
    explicit Application(COposScanner& control) : control_(control) {}

    void OnDataEvent(long) override {
        const std::wstring data = control_.GetScanData();
        const std::wstring label = control_.GetScanDataLabel();
        const long type = control_.GetScanDataType();
        Print(L"data: " + data + L" | label: " + label + L" | type: " + std::to_wstring(type) + L" " +
              ScanDataTypeToText(type));
        control_.SetDataEventEnabled(TRUE);  // one label per enable: ask for the next
    }

    void OnErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long& errorResponse) override {
        Print(L"error: " + ResultCodeToText(resultCode) + L" extended " + std::to_wstring(resultCodeExtended) +
              L" locus " + std::to_wstring(errorLocus) + L" response " + std::to_wstring(errorResponse));
        control_.SetDataEventEnabled(TRUE);
    }

    void OnStatusUpdateEvent(long data) override {
        Print(L"status: " + std::to_wstring(data) + L" " + StatusUpdateName(data));
        control_.SetDataEventEnabled(TRUE);
    }

    void OnDirectIOEvent(long eventNumber, long&, std::wstring_view) override {
        Print(L"directio: " + std::to_wstring(eventNumber));
    }

private:
    COposScanner& control_;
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

// The scanner's life cycle; a COM-level failure of the control ends it (see wmain).
int Run(COposScanner& control, const std::wstring& deviceName) {
    if (!Step(L"Open", control.Open(deviceName))) return 1;
    Print(L"service object: " + control.GetServiceObjectDescription());
    int exitCode = 1;
    if (Step(L"ClaimDevice", control.ClaimDevice(1000))) {
        Print(L"device: " + control.GetDeviceName());
        control.SetPowerNotify(OPOS_PN_ENABLED);  // only writable while disabled
        control.SetDecodeData(TRUE);
        control.SetDeviceEnabled(TRUE);
        if (Step(L"DeviceEnabled", control.GetResultCode())) {
            control.SetDataEventEnabled(TRUE);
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
            control.SetDeviceEnabled(FALSE);
            exitCode = 0;
        }
        Step(L"ReleaseDevice", control.ReleaseDevice());
    }
    Step(L"Close", control.Close());
    return exitCode;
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
    opos_client::ControlHost host;  // the OPOS Scanner control's class, in process
    if (FAILED(host.CreateControl())) {
        Print(L"ScanConsole: the OPOS Scanner control (\"OPOS.Scanner\") is not installed");
        return 2;
    }
    Application application(host.Scanner());
    if (FAILED(host.ConnectEvents(application))) {
        Print(L"ScanConsole: cannot connect to the control's events");
        return 2;
    }
    try {
        return Run(host.Scanner(), deviceName);
    } catch (const platform::com::ComError& failure) {
        Print(L"ScanConsole: the control failed: " + failure.Text());
        return 2;
    }
}
