// The chooser's and the pages' dialog templates as linked into the program: read back from the
// module's resources and compared field by field (styles exactly, dialog units, texts verbatim).
#include <gtest/gtest.h>

#include "tool/resources/PageResources.h"
#include "tool/resources/tests/DialogTemplateReader.h"
#include "tool/resources/tests/TemplateLayout.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tool::testing::Item;
using tool::testing::Load;
using tool::testing::Template;

using tool::testing::kButton;
using tool::testing::kChild;
using tool::testing::kCombo;
using tool::testing::kEdit;
using tool::testing::kPush;
using tool::testing::kStatic;
// SS_LEFT is zero and adds no bit; it only names the alignment, so the value compared is kChild
// with WS_GROUP.
constexpr DWORD kLeftText = kChild | WS_GROUP | SS_LEFT;
// DS_SETFONT also tells the reader that a point size and a font name follow the caption; without
// that bit Load leaves both unset.
constexpr DWORD kShellFont = DS_SETFONT | DS_FIXEDSYS;
// The five property pages share this style. It has neither WS_VISIBLE nor WS_CAPTION, unlike the
// chooser, which is a captioned popup.
constexpr DWORD kPage = kShellFont | WS_CHILD | WS_SYSMENU;

// What one template must contain. The items stand in the template's own order, because they are
// compared by index.
struct Expected {
    const char* name;
    UINT id;
    DWORD style;
    short cx, cy;
    const wchar_t* caption;
    std::vector<Item> items;
    // These come from the constants in PageResources.h, while the items above mostly spell their
    // numbers out. A constant that drifts from its template is then found zero times by the layout
    // check.
    std::vector<int> idsTheCodeUses;
};

class DialogTemplates : public ::testing::TestWithParam<Expected> {};

// Compares the dialog's own fields first, then every item. If the resource is missing, Load has
// already recorded a failure and returns an empty template, so the size check below ends the test.
TEST_P(DialogTemplates, AsSpecifiedItemByItem) {
    const Expected& e = GetParam();
    const Template t = Load(e.id);
    EXPECT_EQ(t.style, e.style) << std::hex << t.style;
    EXPECT_EQ(t.exStyle, 0u);
    EXPECT_EQ(t.cx, e.cx);
    EXPECT_EQ(t.cy, e.cy);
    EXPECT_EQ(t.caption, e.caption);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.font, L"MS Shell Dlg");
    // This must be an ASSERT: the loop indexes both lists by the expected size and would run past
    // the end of a shorter template.
    ASSERT_EQ(t.items.size(), e.items.size());
    for (size_t i = 0; i < e.items.size(); ++i) {
        const Item& got = t.items[i];
        const Item& want = e.items[i];
        // Adds the item's ID to any failure inside the loop, since the comparisons themselves do
        // not say which item they concern.
        SCOPED_TRACE("item " + std::to_string(want.id));
        // The template stores IDs as 32-bit values; the reader converts them to int, so 0xFFFFFFFF
        // matches the -1 of the static label.
        EXPECT_EQ(got.id, want.id);
        // The reader turns a class written as "#128" into 0x80. A class given by name yields 0 and
        // fails here.
        EXPECT_EQ(got.classAtom, want.classAtom);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style) << std::hex << got.style << " vs " << want.style;
    }
}

// Checks the layout without using the expected coordinates. In the chooser the combo box spans 25
// to 55 with its list open and would cover the OK button, which starts at 49; ExpectSoundLayout
// counts it closed, ending at 39, so the two do not collide.
TEST_P(DialogTemplates, HoldEveryItemOfTheCodeOnceInsideWithoutOverlaps) {
    tool::testing::ExpectSoundLayout(Load(GetParam().id), GetParam().idsTheCodeUses);
}

// Each entry runs through both tests above, under its name as suffix. Coordinates and sizes are in
// dialog units. Touching edges are allowed, so an item may start exactly where its neighbour ends;
// on the statistics page the label ends at 109 and the edit field starts at 110.
INSTANTIATE_TEST_SUITE_P(
    ChooserAndPages, DialogTemplates,
    ::testing::Values(
        Expected{"Chooser103", IDD_OPEN_SO, kShellFont | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 186, 70,
                 L"Open Service Object",
                 {{IDOK, kButton, L"OK", 70, 49, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
                  {IDCANCEL, kButton, L"Cancel", 129, 49, 50, 14, kPush},
                  {-1, kStatic, L"Service Object Name:", 10, 10, 92, 8, kLeftText},
                  {1029, kCombo, L"", 10, 25, 169, 30,
                   kChild | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP}},
                 {IDOK, IDCANCEL, IDC_SO_NAME}},
        Expected{"DeviceHealth106", IDD_DEVICE_HEALTH, kPage, 320, 65, L"",
                 {{1027, kCombo, L"", 25, 15, 60, 30, kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
                  {1028, kButton, L"Check Health", 105, 13, 80, 15, kPush},
                  {1029, kButton, L"Check Health Text", 105, 35, 80, 15, kPush}},
                 {IDC_HEALTH_LEVEL, IDC_CHECK_HEALTH, IDC_CHECK_HEALTH_TEXT}},
        Expected{"DeviceState107", IDD_DEVICE_STATE, kPage, 340, 65, L"",
                 {{1030, kButton, L"State", 25, 15, 80, 15, kPush},
                  {1031, kButton, L"Power State", 25, 35, 80, 15, kPush},
                  {1032, kButton, L"Result Code", 130, 15, 80, 15, kPush},
                  {1033, kButton, L"Result Code Extended", 130, 35, 80, 15, kPush},
                  {1034, kButton, L"Open Result", 235, 15, 80, 15, kPush}},
                 {IDC_STATE, IDC_POWER_STATE, IDC_RESULT_CODE, IDC_RESULT_CODE_EXTENDED, IDC_OPEN_RESULT}},
        Expected{"DeviceCapabilities108", IDD_DEVICE_CAP, kPage, 340, 65, L"",
                 {{1032, kButton, L"Power Reporting", 25, 15, 80, 15, kPush},
                  {1033, kButton, L"Statistics Reporting", 25, 35, 80, 15, kPush},
                  {1034, kButton, L"Update Statistics", 130, 15, 80, 15, kPush},
                  {1035, kButton, L"Update Firmware", 235, 15, 80, 15, kPush},
                  {1036, kButton, L"Compare FW Version", 235, 35, 80, 15, kPush}},
                 {IDC_CAP_POWER_REPORTING, IDC_CAP_STATISTICS_REPORTING, IDC_CAP_UPDATE_STATISTICS,
                  IDC_CAP_UPDATE_FIRMWARE, IDC_CAP_COMPARE_FW_VERSION}},
        Expected{"DeviceInformation105", IDD_DEVICE_INFO, kPage, 340, 65, L"",
                 {{1025, kButton, L"Device Name", 25, 15, 80, 15, kPush},
                  {1026, kButton, L"Device Description", 25, 35, 80, 15, kPush},
                  {1027, kButton, L"Service Version", 130, 15, 80, 15, kPush},
                  {1028, kButton, L"Service Description", 130, 35, 80, 15, kPush},
                  {1029, kButton, L"Control Version", 235, 15, 80, 15, kPush},
                  {1030, kButton, L"Control Description", 235, 35, 80, 15, kPush}},
                 {IDC_DEVICE_NAME, IDC_DEVICE_DESCRIPTION, IDC_SERVICE_VERSION, IDC_SERVICE_DESCRIPTION,
                  IDC_CONTROL_VERSION, IDC_CONTROL_DESCRIPTION}},
        Expected{"Statistics112", IDD_STATISTICS, kPage, 340, 65, L"",
                 {{1035, kStatic, L"Statistics Input Buffer", 29, 15, 80, 8, kLeftText},
                  {1033, kEdit, L"", 110, 12, 205, 14, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
                  {1020, kButton, L"Retrieve Statistics", 25, 35, 80, 15, kPush},
                  {1024, kButton, L"Reset Statistics", 130, 35, 80, 15, kPush},
                  {1034, kButton, L"Update Statistics", 235, 35, 80, 15, kPush}},
                 {IDC_STATISTICS_BUFFER_LABEL, IDC_STATISTICS_BUFFER, IDC_RETRIEVE_STATISTICS, IDC_RESET_STATISTICS,
                  IDC_UPDATE_STATISTICS}}),
    [](const ::testing::TestParamInfo<Expected>& info) { return info.param.name; });

}  // namespace
