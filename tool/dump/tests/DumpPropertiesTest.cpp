// "Get Properties" through the real control wrapper against the scripted fake control: what is
// read, in which order, with which types, and what reaches the report.
#include <gtest/gtest.h>

#include "opos_client/ControlDispids.h"
#include "platform/com/ComError.h"
#include "tool/dump/PropertyDump.h"
#include "tool/pages/tests/PageTestSupport.h"

#include <vector>

namespace {

using namespace opos_client;

class DumpPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(s_.apartment.Result()); }
    tool::testing::ScannerUnderTest s_;
};

TEST_F(DumpPropertiesTest, ReadsThe29PropertiesInDispatchIdOrderAndWritesNothing) {
    tool::DumpProperties(s_.scanner, s_.report);
    const std::vector<DISPID> order = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25,
                                       26, 27, 28, 29, 30, 39, 40, 44, 45, 49, 50, 51, 52, 53};
    std::vector<DISPID> read;
    for (const auto& call : s_.fake->Calls()) {
        EXPECT_EQ(call.kind, DISPATCH_PROPERTYGET) << call.id;
        read.push_back(call.id);
    }
    EXPECT_EQ(read, order);
}

// COM's true (-1) prints as True; the dump's own spelling of the firmware capability; an unnamed
// binary conversion leaves an empty line; two dumps stack newest first, one empty line apart.
TEST_F(DumpPropertiesTest, BlocksStackNewestFirst) {
    s_.fake->SetBool(kCapUpdateFirmware, VARIANT_TRUE);
    s_.fake->SetLong(kBinaryConversion, 5);
    s_.fake->SetLong(kState, 1);
    tool::DumpProperties(s_.scanner, s_.report);
    const std::wstring first = s_.view.Text();
    EXPECT_NE(first.find(L"\r\nScanner: Capability UpdateFirmware : True\r\n"), std::wstring::npos);
    EXPECT_NE(first.find(L"Scanner: Auto Disable : False\r\n\r\n\r\n\r\nScanner: Capability Power Reporting : "
                         L"OPOS_PR_NONE\r\n"),
              std::wstring::npos);
    EXPECT_NE(first.find(L"\r\nScanner: State : OPOS_S_CLOSED\r\n"), std::wstring::npos);
    const std::wstring rule(69, L'/');
    EXPECT_EQ(first.substr(0, 157), rule + L"\r\n// Properties\r\n" + rule + L"\r\n");
    EXPECT_EQ(first.substr(first.size() - 73), rule + L"\r\n\r\n");

    s_.fake->SetLong(kBinaryConversion, 1);
    tool::DumpProperties(s_.scanner, s_.report);
    const std::wstring both = s_.view.Text();
    const std::wstring nibble = L"Scanner: Binary Conversion : OPOS_BC_NIBBLE";
    ASSERT_EQ(both.size(), 2 * first.size() + nibble.size());
    EXPECT_EQ(both.substr(both.size() - first.size()), first);
    EXPECT_NE(both.find(nibble), std::wstring::npos);
    EXPECT_LT(both.find(nibble), first.size());
}

// A read that fails at the COM level ends the dump: nothing of it reaches the report.
TEST_F(DumpPropertiesTest, FailedReadLeavesTheReportAlone) {
    s_.fake->Fail(kDeviceName, E_UNEXPECTED, L"gone");
    EXPECT_THROW(tool::DumpProperties(s_.scanner, s_.report), platform::com::ComError);
    EXPECT_EQ(s_.view.Text(), L"");
    EXPECT_EQ(s_.fake->Calls().back().id, kDeviceName);
}

}  // namespace
