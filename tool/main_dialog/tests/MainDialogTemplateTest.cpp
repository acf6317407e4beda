// Dialog 102 as linked into the program, read back item by item: IDs, classes, texts, dialog-unit
// places and sizes, styles and extended styles.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <cwchar>

#include "tool/main_dialog/MainDialogIds.h"
#include "tool/resources/tests/DialogTemplateReader.h"
#include "tool/resources/tests/TemplateLayout.h"

namespace tool::testing {
namespace {

// Shorthands for the style column of the table below. They spell out complete style words, because
// the test compares for equality: a surplus bit fails just as a missing one does.
constexpr DWORD kArrow = kChild | WS_GROUP | SS_CENTER;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// An automatic check box flips its own mark when clicked, so the dialog's code need not set it.
// With plain BS_CHECKBOX a click would leave the mark unchanged.
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// ES_READONLY keeps the user from typing but does not stop the program from setting the text.
constexpr DWORD kDataBox = kChild | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL;

TEST(MainDialogTemplate, Dialog102ItemByItem) {
    const Template t = Load(IDD_SCANVETTA_DIALOG);
    // DS_SETFONT means that the template carries a point size and a face name, which are checked
    // below. The cast gives both sides of the comparison the same unsigned type.
    EXPECT_EQ(t.style, static_cast<DWORD>(DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME | WS_POPUP | WS_VISIBLE |
                                          WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX))
        << std::hex << t.style;
    EXPECT_EQ(t.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    // Dialog units scale with the font, so the pixel size of the window follows from the font
    // checked below as well as from these numbers.
    EXPECT_EQ(t.cx, 740);
    EXPECT_EQ(t.cy, 395);
    EXPECT_EQ(t.caption, L"Scanvetta - v1.0.0.0");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.font, L"MS Shell Dlg");

    // A row may stop after its item: exStyle is then 0 and className null.
    struct Expected {
        Item item;
        DWORD exStyle = 0;
        // Rows that use it have 0 as their class atom. Where it is null, the atom alone identifies
        // the class and no name is compared.
        const wchar_t* className = nullptr;  // for items of a class given by name
    };
    // The rows stand in template order, which is also the order the Tab key follows, so moving a
    // row changes how the dialog behaves. Each row gives ID, class, text, x, y, width, height and
    // style. Open, for example, spans x 25 to 85, the arrow beside it 89 to 111, and Claim starts
    // at 115. Labels and group boxes that share the ID -1 cannot be told apart by ID, only by
    // position.
    const std::vector<Expected> expected = {
        {{1000, kButton, L"Open", 25, 15, 60, 14, kPush}},
        {{1012, kButton, L"Close", 25, 40, 60, 15, kPush}},
        {{1002, kButton, L"Claim", 115, 15, 60, 14, kPush}},
        {{1006, kButton, L"Release", 115, 40, 60, 15, kPush}},
        {{1003, kButton, L"Enable Device", 205, 15, 60, 14, kPush}},
        {{1011, kButton, L"Disable Device", 205, 40, 60, 15, kPush}},
        {{-1, kStatic, L">>", 89, 18, 22, 8, kArrow}},
        {{-1, kStatic, L">>", 179, 18, 22, 8, kArrow}},
        {{-1, kStatic, L"<<", 89, 43, 22, 8, kArrow}},
        {{-1, kStatic, L"<<", 179, 43, 22, 8, kArrow}},
        {{-1, kButton, L"Device Settings", 15, 62, 340, 65, kGroup}},
        {{1013, kButton, L"Enable Data Event", 30, 80, 75, 10, kCheck}},
        {{1009, kButton, L"Always Enable Data Event", 115, 80, 98, 10, kCheck}},
        {{1018, kButton, L"Auto Disable", 220, 80, 56, 10, kCheck}},
        {{1021, kButton, L"Freeze Events", 30, 105, 62, 10, kCheck}},
        {{1022, kButton, L"Power Notify", 115, 105, 57, 10, kCheck}},
        {{1023, kButton, L"Binary Conversion", 220, 103, 70, 15, kPush}},
        {{1016, kCombo, L"", 295, 103, 48, 30, kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP}},
        // The control's place: the dialog creates the control itself (see ScanvettaDlg.h).
        {{1001, 0, L"", 322, 74, 21, 19, kChild}, 0, L"STATIC"},
        {{1038, 0, L"", 273, 16, 15, 13, kChild | SS_BITMAP}, 0, L"STATIC"},
        {{-1, kButton, L"Recoded Data", 15, 133, 340, 134, kGroup}},
        {{1017, kButton, L"Decode Data", 30, 153, 57, 10, kCheck}},
        {{1019, kButton, L"Data Count", 105, 150, 65, 15, kPush}},
        {{1010, kButton, L"Clear Input", 175, 150, 65, 15, kPush}},
        {{1025, kButton, L"Clear Input Properties", 245, 150, 105, 15, kPush}},
        {{1007, kEdit, L"", 25, 170, 105, 72, kDataBox}, WS_EX_STATICEDGE},
        {{1014, kEdit, L"", 135, 170, 105, 72, kDataBox}, WS_EX_STATICEDGE},
        {{1015, kEdit, L"", 245, 170, 105, 72, kDataBox}, WS_EX_STATICEDGE},
        {{1027, kButton, L"Scan Data", 25, 245, 105, 15, kPush}},
        {{1028, kButton, L"Scan Data Label", 135, 245, 105, 15, kPush}},
        {{1029, kButton, L"Scan Data Type", 245, 245, 105, 15, kPush}},
        {{1026, 0, L"", 15, 275, 340, 75, kChild | TCS_MULTILINE}, 0, L"SYSTABCONTROL32"},
        {{1030, kButton, L"Get Properties", 232, 356, 123, 15, kPush}},
        {{-1, kButton, L"Test Report", 370, 10, 353, 360, kGroup}},
        {{1004, kEdit, L"", 383, 25, 329, 320,
          kChild | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY |
              WS_VSCROLL | WS_HSCROLL},
         WS_EX_STATICEDGE},
        {{1037, kButton, L"Save to File", 383, 350, 72, 15, kPush}},
        {{1036, kButton, L"Clear Report", 640, 350, 72, 15, kPush}},
    };
    // Must stop the test on a mismatch, because the loop indexes the loaded items by the length of
    // the expected list.
    ASSERT_EQ(t.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Item& got = t.items[i];
        const Item& want = expected[i].item;
        // Puts index and ID in front of each failure inside the loop; the index is needed because
        // seven rows share the ID -1.
        SCOPED_TRACE("item " + std::to_string(i) + ", ID " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.classAtom, want.classAtom);
        // The extras run parallel to the items, so the same index gives the class name and
        // extended style of this item.
        if (expected[i].className) {
            EXPECT_EQ(t.extras[i].className, expected[i].className);
        }
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style) << std::hex << got.style << " vs " << want.style;
        EXPECT_EQ(t.extras[i].exStyle, expected[i].exStyle) << std::hex << t.extras[i].exStyle;
    }
}

// The table above uses bare numbers, this list the constants that code uses to find the items. It
// holds 30 names, as many as the table has rows with an ID other than -1, so a new item with an ID
// of its own belongs in both places.
TEST(MainDialogTemplate, Dialog102HoldsEveryItemOfTheCodeOnceInsideWithoutOverlaps) {
    ExpectSoundLayout(Load(IDD_SCANVETTA_DIALOG),
                      {IDC_OPEN, IDC_SCANNER_CONTROL, IDC_CLAIM, IDC_ENABLE_DEVICE, IDC_REPORT, IDC_RELEASE,
                       IDC_SCAN_DATA_BOX, IDC_ALWAYS_ENABLE_DATA_EVENT, IDC_CLEAR_INPUT, IDC_DISABLE_DEVICE, IDC_CLOSE,
                       IDC_ENABLE_DATA_EVENT, IDC_SCAN_DATA_LABEL_BOX, IDC_SCAN_DATA_TYPE_BOX,
                       IDC_BINARY_CONVERSION_BOX, IDC_DECODE_DATA, IDC_AUTO_DISABLE, IDC_DATA_COUNT,
                       IDC_FREEZE_EVENTS, IDC_POWER_NOTIFY, IDC_BINARY_CONVERSION, IDC_CLEAR_INPUT_PROPERTIES,
                       IDC_PAGES_TAB, IDC_SCAN_DATA, IDC_SCAN_DATA_LABEL, IDC_SCAN_DATA_TYPE, IDC_GET_PROPERTIES,
                       IDC_CLEAR_REPORT, IDC_SAVE_TO_FILE, IDC_LOGO});
}

TEST(MainDialogTemplate, IconLogoVersionAndManifestAreCarried) {
    // A null name means the running program, here the test program itself, so these resources have
    // to be linked into it.
    HMODULE module = ::GetModuleHandleW(nullptr);
    EXPECT_TRUE(::FindResourceW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */));
    HRSRC logo = ::FindResourceW(module, MAKEINTRESOURCEW(IDB_LOGO_PNG), L"PNG");
    ASSERT_TRUE(logo);
    // The pointer leads into the loaded module and stays valid as long as that is loaded; there is
    // nothing to free.
    const auto* png = static_cast<const BYTE*>(::LockResource(::LoadResource(module, logo)));
    // PNG signature, then the IHDR's width and height (big-endian): 125 x 62.
    EXPECT_EQ(std::memcmp(png, "\x89PNG", 4), 0);
    // The signature takes bytes 0 to 7, the chunk length 8 to 11 and the chunk name 12 to 15, so
    // the width starts at 16 and the height at 20. A width of 125 is stored as 00 00 00 7D.
    EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 125);
    EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 62);

    // Windows takes the manifest of a program from the resource with ID 1; under another ID it
    // would be carried but not applied at start.
    HRSRC manifest = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_TRUE(manifest);
    // Resource data has no terminating null, so the length must come from SizeofResource.
    const std::string text(static_cast<const char*>(::LockResource(::LoadResource(module, manifest))),
                           ::SizeofResource(module, manifest));
    // With asInvoker the program runs with the rights of whoever starts it and asks for no
    // elevation.
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    // Without this dependency Windows would load the older common controls, which have no visual
    // styles.
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos) << text;
    EXPECT_NE(text.find("processorArchitecture=\"amd64\" publicKeyToken"), std::string::npos);

    HRSRC version = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
    ASSERT_TRUE(version);
    const auto* block = static_cast<const wchar_t*>(::LockResource(::LoadResource(module, version)));
    // A version block mixes binary fields with UTF-16 strings and contains nulls. Giving the
    // length, bytes divided by the size of a character, keeps the text behind the first null
    // searchable.
    const std::wstring strings(block, ::SizeofResource(module, version) / sizeof(wchar_t));
    // Keys and values are looked up one by one, because nulls separate a key from its value and a
    // joined text would not be found. The failure message narrows each character, which works as
    // these are all ASCII.
    for (const wchar_t* pair : {L"FileDescription", L"Scanvetta", L"FileVersion", L"1.0.0.0", L"InternalName",
                                L"Scanvetta.exe", L"OriginalFilename", L"ProductName", L"Morvantix OPOS",
                                L"ProductVersion"})
        EXPECT_NE(strings.find(pair), std::wstring::npos) << std::string(pair, pair + std::wcslen(pair));
}

}  // namespace
}  // namespace tool::testing
