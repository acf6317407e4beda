/*
 * Runs a real TestReport against a string view and a settable clock, then compares the view's
 * whole text with literals. The entry forms are table-driven; separate tests cover entry order, a
 * failed clock and the real local clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tool/report/ReportClock.h"
#include "tool/report/TestReport.h"

namespace tool {
namespace {

// Keeps the report as one string and inserts at position 0, so the order of entries can be checked
// as well as their text.
class StringView final : public ReportView {
public:
    void InsertAtTop(std::wstring_view text) override { text_.insert(0, text); }
    std::wstring text_;
};

// The report holds references to the view and the clock, so both are declared before it and are
// destroyed after it.
class TestReportTest : public ::testing::Test {
protected:
    ManualClock clock{14, 3, 27};
    StringView view;
    TestReport report{view, clock};
};

// The add function makes one call on the fixture's report, and expected is everything the view
// must hold afterwards. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct EntryCase {
    const char* name;
    std::function<void(TestReport&)> add;
    const wchar_t* expected;
};

class ReportEntryForms : public TestReportTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ReportEntryForms, ByteForByte) {
    GetParam().add(report);
    EXPECT_EQ(view.text_, GetParam().expected);
}

// With empty statistics three line ends follow the result name: one that precedes the document and
// two from the entry end.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReportEntryForms,
    ::testing::Values(
        EntryCase{"Plain", [](TestReport& r) { r.AddLine(L"Scanner: Scan Data : 12345670"); },
                  L"[14:03:27] Scanner: Scan Data : 12345670\r\n\r\n"},
        EntryCase{"WithResult", [](TestReport& r) { r.AddLineWithResult(L"Scanner: Claim", 0); },
                  L"[14:03:27] Scanner: Claim , Result Code : OPOS_SUCCESS\r\n\r\n"},
        EntryCase{"UnnamedResultIsANumber", [](TestReport& r) { r.AddLineWithResult(L"Scanner: Open", -1); },
                  L"[14:03:27] Scanner: Open , Result Code : -1\r\n\r\n"},
        EntryCase{"Statistics", [](TestReport& r) { r.AddStatistics(0, L"<UPOSStat>\r\n</UPOSStat>"); },
                  L"[14:03:27] Scanner: Retrieve Statistics : Success , Result Code : OPOS_SUCCESS\r\n"
                  L"<UPOSStat>\r\n</UPOSStat>\r\n\r\n"},
        EntryCase{"EmptyStatistics", [](TestReport& r) { r.AddStatistics(106, L""); },
                  L"[14:03:27] Scanner: Retrieve Statistics : Success , Result Code : OPOS_E_ILLEGAL\r\n\r\n\r\n"},
        EntryCase{"BlockWithoutStamp", [](TestReport& r) { r.InsertText(L"////\r\n// Properties"); },
                  L"////\r\n// Properties\r\n\r\n"},
        // Text is passed on as it came, format characters included.
        EntryCase{"NoFormatting", [](TestReport& r) { r.AddLine(L"Scanner: Scan Data : %s %d 100%"); },
                  L"[14:03:27] Scanner: Scan Data : %s %d 100%\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The clock is moved between the entries, so the stamps also prove that the time is read anew for
// each one.
TEST_F(TestReportTest, NewestEntryComesFirstOneEmptyLineBetween) {
    report.AddLineWithResult(L"Scanner: Open", 0);
    clock.Set(9, 5, 0);
    report.AddLine(L"Scanner: Data Count : 0");
    EXPECT_EQ(view.text_,
              L"[09:05:00] Scanner: Data Count : 0\r\n\r\n"
              L"[14:03:27] Scanner: Open , Result Code : OPOS_SUCCESS\r\n\r\n");
}

TEST_F(TestReportTest, ClockThatCannotConvertGivesAnEmptyStamp) {
    clock.Break();
    report.AddLineWithResult(L"Scanner: Close", 101);
    EXPECT_EQ(view.text_, L"[] Scanner: Close , Result Code : OPOS_E_CLOSED\r\n\r\n");
}

// The current time is unpredictable, so only the shape is checked: eight characters with colons at
// positions 2 and 5. The size is asserted first because a failed clock gives an empty string,
// which must not be indexed.
TEST(ReportClock, LocalTimeFormatsAsTwoDigitFields) {
    LocalClock clock;
    const std::wstring stamp = FormatStamp(clock.Now());
    ASSERT_EQ(stamp.size(), 8u) << std::string(stamp.begin(), stamp.end());
    EXPECT_EQ(stamp[2], L':');
    EXPECT_EQ(stamp[5], L':');
}

}  // namespace
}  // namespace tool
