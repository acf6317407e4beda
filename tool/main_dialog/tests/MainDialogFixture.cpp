/*
 * Sets up a real main dialog on the test's own thread, over a fake control and a registry key
 * holding three device names. SetUp makes the key before the dialog, because Settings passes its
 * path on, and clears the recorded calls last, so tests count from their own first act. Meanwhile
 * message boxes are recorded instead of shown, and a window hook lets a test act inside a dialog
 * that would otherwise block it. The remaining helpers read the window, filter the recorded calls
 * and script the control's answers.
 */
#include "tool/main_dialog/tests/MainDialogFixture.h"

#include "platform/win/UniqueHandle.h"

namespace tool::testing {

MessageBoxRecorder::MessageBoxRecorder()
    : hook_([this](HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
          boxes.push_back({text, caption, type});
          return IDOK;
      }) {}

// The process ID keeps test programs that run side by side apart. Each name becomes a subkey, and
// the key is deleted first so that names left by an earlier run cannot join the list.
DeviceNamesKey::DeviceNamesKey(const std::vector<std::wstring>& names)
    : path_(L"Software\\Morvantix\\Tests\\Scanvetta-" + std::to_wstring(::GetCurrentProcessId()) + L"\\Scanner") {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    platform::win::UniqueRegKey key;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    for (const std::wstring& name : names) {
        platform::win::UniqueRegKey sub;
        ::RegCreateKeyExW(key.get(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr);
    }
}

DeviceNamesKey::~DeviceNamesKey() {
    // Cuts off the last part, so the whole branch of this process goes and not just its Scanner
    // key.
    const std::wstring parent = path_.substr(0, path_.rfind(L'\\'));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, parent.c_str());
}

namespace {
OnDialogOpen* gWaiting = nullptr;  // owned by the test thread: the hook runs on it
}

OnDialogOpen::OnDialogOpen(std::wstring caption, std::function<void(HWND)> action)
    : caption_(std::move(caption)), action_(std::move(action)) {
    // The hook callback is static and gets no object pointer, so it finds its object here; this
    // must be set before the hook goes in. There is one slot, hence one OnDialogOpen at a time.
    gWaiting = this;
    hook_ = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &OnDialogOpen::Hook, nullptr, ::GetCurrentThreadId());
}

OnDialogOpen::~OnDialogOpen() {
    if (hook_) ::UnhookWindowsHookEx(hook_);
    gWaiting = nullptr;
}

LRESULT CALLBACK OnDialogOpen::Hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // This kind of hook runs after the window procedure has returned, so the dialog has already
    // handled WM_INITDIALOG and filled its items when the action sees it.
    if (code == HC_ACTION && gWaiting && !gWaiting->ran_ && message->message == WM_INITDIALOG) {
        wchar_t caption[128] = {};
        ::GetWindowTextW(message->hwnd, caption, 128);
        if (gWaiting->caption_ == caption) {
            // Set before the action runs, because messages the action sends pass through this hook
            // again.
            gWaiting->ran_ = true;
            gWaiting->action_(message->hwnd);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void MainDialogTest::SetUp() {
    ASSERT_HRESULT_SUCCEEDED(apartment.Result());
    deviceNames = std::make_unique<DeviceNamesKey>(std::vector<std::wstring>{L"Scanner2", L"AScanner", L"Scanner1"});
    control->SetLong(opos_client::kState, 1);  // a closed device, as a fresh control reports
    dialog = std::make_unique<CScanvettaDlg>(Settings());
    ASSERT_TRUE(dialog->Create(nullptr));
    // The text after << is evaluated only when the assertion fails, which is when boxes[0] exists.
    ASSERT_TRUE(messageBoxes.boxes.empty()) << std::string(messageBoxes.boxes[0].text.begin(), messageBoxes.boxes[0].text.end());
    control->ClearCalls();
}

void MainDialogTest::TearDown() {
    // The window goes first, while the object behind it still exists. A test may have closed the
    // dialog already, hence the check of the handle.
    if (dialog && dialog->Handle()) ::DestroyWindow(dialog->Handle());
    dialog.reset();
}

MainDialogSettings MainDialogTest::Settings() {
    return {FakeScannerControl::Factory(control), &clock, &saveDialog, deviceNames->Path()};
}

std::wstring MainDialogTest::Text(int id) const {
    const int length = ::GetWindowTextLengthW(Item(id));
    // One extra place for the terminating null. The length reported beforehand may be larger than
    // the text, so the string is then cut to the count really copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(Item(id), text.data(), length + 1)));
    return text;
}

std::wstring MainDialogTest::Pane(int index) const { return dialog->StatusBar().Text(index); }

std::vector<RecordedCall> MainDialogTest::CallsOf(DISPID id) const {
    std::vector<RecordedCall> of;
    for (const RecordedCall& call : Calls())
        if (call.id == id) of.push_back(call);
    return of;
}

std::vector<RecordedCall> MainDialogTest::CallsOf(DISPID id, WORD kind) const {
    std::vector<RecordedCall> of;
    for (const RecordedCall& call : Calls())
        if (call.id == id && call.kind == kind) of.push_back(call);
    return of;
}

// Other properties, such as State or DeviceEnabled, keep their values, so a test can make calls
// fail and still choose what the state pane reads.
void MainDialogTest::Answer(long code) {
    using namespace opos_client;
    for (DISPID id : {kResultCode, kOpen, kClose, kClaimDevice, kReleaseDevice, kClearInput, kClearInputProperties})
        control->SetLong(id, code);
}

}  // namespace tool::testing
