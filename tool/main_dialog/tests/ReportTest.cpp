// The report box and its buttons, the data buttons, Binary Conversion and Check Health.
#include "tool/main_dialog/tests/MainDialogFixture.h"

#include <fstream>
#include <iterator>

#include "platform/com/ComError.h"
#include "platform/win/UniqueHandle.h"
#include "tool/main_dialog/MainDialogIds.h"
#include "tool/resources/PageResources.h"

namespace tool::testing {
namespace {

using namespace opos_client;

// GetTempPathW returns the directory with its trailing backslash, so none is added. The process ID
// keeps parallel runs from sharing a file.
std::wstring TempPath(const wchar_t* name) {
    wchar_t directory[MAX_PATH];
    ::GetTempPathW(MAX_PATH, directory);
    return std::wstring(directory) + L"scanvetta-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + name;
}

// Binary mode keeps the CR LF pairs as they are in the file. A file that cannot be opened gives an
// empty string, not an error.
std::string FileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of the text as they lie in memory, without a terminator: on Windows "A" becomes 41 00.
std::string Utf16Le(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST_F(MainDialogTest, SavingTwiceToANewFileAppendsBothReportsWithoutAByteOrderMark) {
    const std::wstring path = TempPath(L"twice.txt");
    ::DeleteFileW(path.c_str());
    saveDialog.answer = path;
    Click(IDC_CLAIM);
    const std::wstring first = Report();
    Click(IDC_SAVE_TO_FILE);
    clock.Set(10, 0, 5);
    Click(IDC_RELEASE);
    const std::wstring second = Report();
    Click(IDC_SAVE_TO_FILE);

    // The second report still contains the Claim entry below the one for Release, so the file
    // holds that entry twice: each save writes the whole box, not just what is new. A byte order
    // mark at the start or between the two parts would break the equality.
    EXPECT_EQ(FileBytes(path), Utf16Le(first) + Utf16Le(second));
    ASSERT_EQ(saveDialog.requests.size(), 2u);
    EXPECT_EQ(saveDialog.requests[0].filter, L"Text Files (*.txt)|*.txt||");
    EXPECT_EQ(saveDialog.requests[0].defaultExtension, L"");
    EXPECT_EQ(saveDialog.requests[0].initialName, L"");
    // A name that does not exist yet must be accepted.
    EXPECT_EQ(saveDialog.requests[0].flags & OFN_FILEMUSTEXIST, 0u);
    EXPECT_TRUE(messageBoxes.boxes.empty());
    // Saving leaves the box as it was; emptying it is left to Clear Report.
    EXPECT_EQ(Report(), second);
    ::DeleteFileW(path.c_str());
}

// After a save to a file, a cancelled save neither appends to that file nor touches the report.
TEST_F(MainDialogTest, CancelledSaveWritesNothing) {
    const std::wstring path = TempPath(L"cancelled.txt");
    ::DeleteFileW(path.c_str());
    saveDialog.answer = path;
    Click(IDC_CLAIM);
    const std::wstring saved = Report();
    Click(IDC_SAVE_TO_FILE);
    // Makes sure the first save worked, as the later comparison with the same bytes would
    // otherwise prove nothing.
    ASSERT_EQ(FileBytes(path), Utf16Le(saved));

    // An empty answer is how the scripted save dialog reports Cancel.
    saveDialog.answer.reset();
    clock.Set(10, 0, 5);
    // Adds a second entry, so that a wrong append would bring new text into the file.
    Click(IDC_RELEASE);
    const std::wstring report = Report();
    ASSERT_NE(report, saved);
    Click(IDC_SAVE_TO_FILE);
    // The user is asked again at the second save; the path chosen the first time is not silently
    // reused.
    EXPECT_EQ(saveDialog.requests.size(), 2u);
    EXPECT_EQ(FileBytes(path), Utf16Le(saved));
    EXPECT_EQ(Report(), report);
    EXPECT_TRUE(messageBoxes.boxes.empty());
    ::DeleteFileW(path.c_str());
}

TEST_F(MainDialogTest, SaveThatCannotOpenTheFileSaysSoAndKeepsTheReport) {
    const std::wstring path = TempPath(L"locked.txt");
    // Share mode 0 shuts out every other open of the file while the handle lives, so the dialog's
    // attempt fails with a sharing violation.
    platform::win::UniqueFileHandle holder(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    saveDialog.answer = path;
    Click(IDC_CLAIM);
    const std::wstring report = Report();
    Click(IDC_SAVE_TO_FILE);

    ASSERT_EQ(messageBoxes.boxes.size(), 1u);
    const std::wstring& text = messageBoxes.boxes[0].text;
    EXPECT_NE(text.find(path), std::wstring::npos) << std::string(text.begin(), text.end());
    // System messages come in the language of the machine, so the expected text is fetched instead
    // of written out here.
    const std::wstring why = platform::com::ComError::SystemText(static_cast<HRESULT>(ERROR_SHARING_VIOLATION));
    // An empty text would be found in any string, and the next check could not fail.
    ASSERT_FALSE(why.empty());
    EXPECT_NE(text.find(why), std::wstring::npos);
    EXPECT_EQ(Report(), report);
    // The handle must be closed first, because the file cannot be deleted while it is held without
    // sharing.
    holder.reset();
    ::DeleteFileW(path.c_str());
}

// Past the edit box's default limit of 30,000 characters new entries would be lost.
TEST_F(MainDialogTest, TheReportKeepsEveryEntryPastTheDefaultTextLimit) {
    // Each entry is 32 characters of stamp and label, 990 of data and 4 for the line ends, 1,026
    // in all. Sixty of them make 61,560, about twice the default limit.
    const std::wstring data(990, L'7');
    control->SetString(kScanData, data);
    for (int i = 0; i < 60; ++i) Click(IDC_SCAN_DATA);
    const std::wstring entry = L"[10:00:00] Scanner: Scan Data : " + data + L"\r\n\r\n";
    const std::wstring report = Report();
    EXPECT_EQ(report.size(), 60 * entry.size());
    // New entries go in on top, so the end of the text is the oldest entry; it must still be
    // whole.
    EXPECT_EQ(report.substr(report.size() - entry.size()), entry);
}

TEST_F(MainDialogTest, ClearReportEmptiesTheBox) {
    Click(IDC_CLAIM);
    Click(IDC_CLEAR_REPORT);
    EXPECT_EQ(Report(), L"");
    clock.Set(11, 0, 0);
    Click(IDC_DATA_COUNT);
    // A property read is logged with its value and without a Result Code part.
    EXPECT_EQ(Report(), L"[11:00:00] Scanner: Data Count : 0\r\n\r\n");
}

TEST_F(MainDialogTest, DataButtonsShowAndLogWhatTheControlHolds) {
    control->SetString(kScanData, L"12345670");
    control->SetString(kScanDataLabel, L"1234567");
    control->SetLong(kScanDataType, 110);
    control->SetLong(kDataCount, 42);
    Click(IDC_SCAN_DATA);
    Click(IDC_SCAN_DATA_LABEL);
    Click(IDC_SCAN_DATA_TYPE);
    Click(IDC_DATA_COUNT);
    EXPECT_EQ(Text(IDC_SCAN_DATA_BOX), L"12345670");
    EXPECT_EQ(Text(IDC_SCAN_DATA_LABEL_BOX), L"1234567");
    EXPECT_EQ(Text(IDC_SCAN_DATA_TYPE_BOX), L"SCAN_SDT_Code128");
    // The clicks went from Scan Data to Data Count, and the report lists them the other way round,
    // the newest first. The type appears by name, 110 as SCAN_SDT_Code128, in the box as well as
    // in the report.
    EXPECT_EQ(Report(),
              L"[10:00:00] Scanner: Data Count : 42\r\n\r\n"
              L"[10:00:00] Scanner: Scan Data Type : SCAN_SDT_Code128\r\n\r\n"
              L"[10:00:00] Scanner: Scan Data Label : 1234567\r\n\r\n"
              L"[10:00:00] Scanner: Scan Data : 12345670\r\n\r\n");

    // This button empties the three boxes as well as calling the control; the call succeeds here
    // because no failure code was set.
    Click(IDC_CLEAR_INPUT_PROPERTIES);
    for (int id : {IDC_SCAN_DATA_BOX, IDC_SCAN_DATA_LABEL_BOX, IDC_SCAN_DATA_TYPE_BOX}) EXPECT_EQ(Text(id), L"");
}

// One choice in the combo box, with the value that must reach the control and the report text it
// leaves.
struct ConversionCase {
    int index;  // -1: text typed into the box, nothing selected
    long written;
    const wchar_t* entry;  // nullptr: none
};

class BinaryConversion : public MainDialogTest, public ::testing::WithParamInterface<ConversionCase> {};

// With an item selected, its value is written and its name logged. With typed text such as Hex
// there is no selection: -1 is still written to the control, but no entry is made.
TEST_P(BinaryConversion, WritesTheItemDataAndNamesTheSelection) {
    const ConversionCase& c = GetParam();
    if (c.index >= 0) {
        ::SendMessageW(Item(IDC_BINARY_CONVERSION_BOX), CB_SETCURSEL, c.index, 0);
    } else {
        ::SendMessageW(Item(IDC_BINARY_CONVERSION_BOX), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetWindowTextW(Item(IDC_BINARY_CONVERSION_BOX), L"Hex");
    }
    Click(IDC_BINARY_CONVERSION);
    const auto writes = CallsOf(kBinaryConversion);
    // Counts reads as well as writes, so the property is not read back after it has been set.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].kind, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(writes[0].Long(0), c.written);
    EXPECT_EQ(Report(), c.entry ? std::wstring(L"[10:00:00] ") + c.entry + L" , Result Code : OPOS_SUCCESS\r\n\r\n"
                                : std::wstring());
}

INSTANTIATE_TEST_SUITE_P(Selections, BinaryConversion,
                         ::testing::Values(ConversionCase{0, 0, L"Scanner: Set Binary Conversion : OPOS_BC_NONE"},
                                           ConversionCase{1, 1, L"Scanner: Set Binary Conversion : OPOS_BC_NIBBLE"},
                                           ConversionCase{2, 2, L"Scanner: Set Binary Conversion : OPOS_BC_DECIMAL"},
                                           ConversionCase{-1, -1, nullptr}));

// The same rule as for typed text in Binary Conversion: the call goes out with -1 and the report
// stays empty. Combo box and button are children of the Health page, so they are looked up through
// its handle and not the main dialog's.
TEST_F(MainDialogTest, CheckHealthWithNothingSelectedCallsWithMinusOneAndLogsNothing) {
    HWND page = dialog->Pages().Health().Handle();
    ::SendDlgItemMessageW(page, IDC_HEALTH_LEVEL, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SetDlgItemTextW(page, IDC_HEALTH_LEVEL, L"Deep");
    Click(page, IDC_CHECK_HEALTH);
    const auto calls = CallsOf(kCheckHealth);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Long(0), -1);
    EXPECT_EQ(Report(), L"");
}

TEST_F(MainDialogTest, GetPropertiesInsertsOneBlockOnTop) {
    // Leaves an older entry in the box for the block to be put above.
    Click(IDC_CLAIM);
    const std::wstring before = Report();
    Click(IDC_GET_PROPERTIES);
    // The block opens and closes with a line of 69 slashes.
    const std::wstring rule(69, L'/');
    const std::wstring report = Report();
    EXPECT_EQ(report.substr(0, rule.size() + 2), rule + L"\r\n");
    EXPECT_NE(report.find(L"Scanner: Capability UpdateFirmware : False"), std::wstring::npos);
    EXPECT_EQ(report.substr(report.size() - before.size()), before);
    // Steps back over the old text and then over the closing rule with its two line ends, 69 + 4 =
    // 73 characters. This shows that the block ends with the rule and an empty line directly above
    // the older entry.
    EXPECT_EQ(report.substr(report.size() - before.size() - rule.size() - 4, rule.size() + 4), rule + L"\r\n\r\n");
}

}  // namespace
}  // namespace tool::testing
