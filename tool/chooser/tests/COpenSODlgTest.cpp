// The chooser as a real modal dialog: its list read from a private registry key, driven from
// inside its own message loop once it is shown.
#include <gtest/gtest.h>

#include "platform/ui/DialogItems.h"
#include "platform/win/UniqueHandle.h"
#include "tool/chooser/COpenSODlg.h"
#include "tool/pages/tests/PageTestSupport.h"
#include "tool/resources/PageResources.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Private message in the WM_APP range, which Windows leaves to applications, so posting it cannot
// be mistaken for a system message.
constexpr UINT kScript = WM_APP + 7;

// Gives each test its own registry subtree under HKEY_CURRENT_USER and a hidden owner window. A
// test fills the subtree with Register, then Run opens the chooser on it and fills a Seen.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        // The process id keeps test processes that run side by side out of each other's keys. The
        // delete that follows removes what a killed run with the same id may have left, so a test
        // starts with no key at all.
        path_ = L"Software\\MorvantixTest\\Chooser-" + std::to_wstring(::GetCurrentProcessId());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        owner_.reset(::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                       nullptr));
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }

    // Adds to what is already registered. RegCreateKeyExW also creates missing parents, so path_
    // itself appears with the first name, and an empty list leaves the key missing. It returns
    // void because ASSERT_EQ can only be used in such functions.
    void Register(const std::vector<std::wstring>& names) {
        for (const std::wstring& name : names) {
            platform::win::UniqueRegKey key;
            const std::wstring sub = path_ + L"\\" + name;
            ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                                        nullptr),
                      ERROR_SUCCESS);
        }
    }

    struct Seen {
        std::vector<std::wstring> list;
        // Neither an index nor CB_ERR (-1), so a script that never ran cannot pass for an empty
        // list.
        int selection = -2;
        std::wstring editText;
    };

    // Runs the chooser; once it is shown, records what it offers, runs act, then clicks button.
    INT_PTR Run(tool::COpenSODlg& chooser, Seen& seen, const std::function<void(HWND)>& act, int button) {
        // Posting instead of acting here lets the dialog finish showing first; the script then
        // runs from the modal loop. Hiding the dialog also sends WM_SHOWWINDOW, with shown false,
        // and must not start the script again.
        chooser.OnMessage(WM_SHOWWINDOW, [&](WPARAM shown, LPARAM) -> std::optional<LRESULT> {
            if (shown) ::PostMessageW(chooser.Handle(), kScript, 0, 0);
            return std::nullopt;
        });
        // Both handlers capture locals and parameters by reference, which holds because DoModal
        // returns only after the dialog has ended.
        chooser.OnMessage(kScript, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
            HWND dialog = chooser.Handle();
            for (int i = 0, n = platform::ui::ComboCount(dialog, IDC_SO_NAME); i < n; ++i)
                seen.list.push_back(platform::ui::ComboItemText(dialog, IDC_SO_NAME, i));
            // Selection and text are recorded before act runs, so they show the preselected entry
            // and not what the test types.
            seen.selection = platform::ui::ComboSelection(dialog, IDC_SO_NAME);
            seen.editText = platform::ui::ItemText(dialog, IDC_SO_NAME);
            if (act) act(dialog);
            ::SendMessageW(::GetDlgItem(dialog, button), BM_CLICK, 0, 0);
            return 0;
        });
        return chooser.DoModal(owner_.get());
    }

    tool::RegistryKeyPath Key() const { return {HKEY_CURRENT_USER, path_}; }

    std::wstring path_;
    platform::win::UniqueWindow owner_;
};

struct Choice {
    const char* name;
    std::vector<std::wstring> registered;  // empty: the key does not exist
    std::vector<std::wstring> listed;
    const wchar_t* typed;  // null: take the preselected entry
    int button;
    INT_PTR result;
    std::wstring chosen;
};

// Runs the one test body below once per Choice, on a fresh fixture and key.
class Choices : public ChooserTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(Choices, ListSortedFirstPreselectedTextTransferredOnOkOnly) {
    const Choice& c = GetParam();
    Register(c.registered);
    tool::COpenSODlg chooser(Key());
    Seen seen;
    const INT_PTR result = Run(
        chooser, seen,
        [&](HWND dialog) {
            if (c.typed) tool::testing::TypeIntoCombo(::GetDlgItem(dialog, IDC_SO_NAME), c.typed);
        },
        c.button);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen.list, c.listed);
    // With nothing listed, selecting entry 0 fails, so the selection stays CB_ERR and the edit
    // text empty.
    EXPECT_EQ(seen.selection, c.listed.empty() ? CB_ERR : 0);
    EXPECT_EQ(seen.editText, c.listed.empty() ? L"" : c.listed[0]);
    EXPECT_EQ(chooser.ServiceObjectName(), c.chosen);
}

// The first row registers its names out of order, so the expected order must come from the combo
// box. The typed name has outer spaces to show that nothing is trimmed, and the Cancel row types a
// name first to show that it is dropped.
INSTANTIATE_TEST_SUITE_P(
    Registry, Choices,
    ::testing::Values(
        Choice{"SortedFirstPreselected", {L"Scanner2", L"AScanner", L"Scanner1"},
               {L"AScanner", L"Scanner1", L"Scanner2"}, nullptr, IDOK, IDOK, L"AScanner"},
        Choice{"TypedByHandExactly", {L"Scanner1"}, {L"Scanner1"}, L" Front Lane 3 ", IDOK, IDOK, L" Front Lane 3 "},
        Choice{"CancelTransfersNothing", {L"Scanner1"}, {L"Scanner1"}, L"Typed", IDCANCEL, IDCANCEL, L""},
        Choice{"NoKeyEmptyListEmptyName", {}, {}, nullptr, IDOK, IDOK, L""}),
    [](const ::testing::TestParamInfo<Choice>& info) { return info.param.name; });

// A name has room for 254 characters; a longer one is left out without a word.
TEST_F(ChooserTest, NamesUpTo254CharactersAreListed) {
    // The reader's buffer holds 255 characters including the terminator: 254 plus the terminator
    // just fit, while 255 give ERROR_MORE_DATA and the name is skipped. Scanner1 shows that the
    // listing goes on after a skipped one.
    const std::wstring fits(254, L'a'), tooLong(255, L'b');
    Register({fits, tooLong, L"Scanner1"});
    EXPECT_EQ(tool::ListServiceObjectNames(Key()).size(), 2u);
    tool::COpenSODlg chooser(Key());
    Seen seen;
    EXPECT_EQ(Run(chooser, seen, nullptr, IDOK), IDOK);
    EXPECT_EQ(seen.list, (std::vector<std::wstring>{fits, L"Scanner1"}));  // sorted without regard to case
}

// Each opening reads the registry anew.
TEST_F(ChooserTest, ListIsReadAgainEachTime) {
    Register({L"Scanner1"});
    {
        tool::COpenSODlg chooser(Key());
        Seen seen;
        Run(chooser, seen, nullptr, IDCANCEL);
        EXPECT_EQ(seen.list, std::vector<std::wstring>{L"Scanner1"});
    }
    // Joins Scanner1, which is still registered. Lane0 sorts before it and so becomes the
    // preselected entry, which OK then returns without typing.
    Register({L"Lane0"});
    tool::COpenSODlg chooser(Key());
    Seen seen;
    Run(chooser, seen, nullptr, IDOK);
    EXPECT_EQ(seen.list, (std::vector<std::wstring>{L"Lane0", L"Scanner1"}));
    EXPECT_EQ(chooser.ServiceObjectName(), L"Lane0");
}

}  // namespace
