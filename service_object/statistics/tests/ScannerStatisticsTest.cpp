/*
 * Checks the statistics object from outside, with a real input queue as the source of the count
 * and a fake scanner as the source of the equipment texts. Retrieve is compared with whole
 * expected documents assembled from a head, an optional count block and one of two equipment
 * sections. Reset and Update are judged by three effects together: the returned result, the count
 * left in the queue and the writes recorded by the scanner. Tables of parameters hold the accepted
 * and rejected selection texts, and single tests cover the missing device and the refused write.
 */
#include "service_object/statistics/ScannerStatistics.h"

#include "scan_data/InputDataManager.h"
#include "service_object/statistics/tests/FakeStatisticsDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs up to the opened event section. The version is 1.14 because the fixture constructs the
// statistics with "1.14.2", which is cut before its last dot.
const std::string kHead =
    "<?xml version='1.0' ?>\r\n"
    "<UPOSStat version=\"1.14\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\" "
    "xsi:schemaLocation=\"http://www.nrf-arts.org/UnifiedPOS/namespace/ UPOSStat.xsd\">\r\n"
    "  <Event>\r\n";

// Takes the value as text so that a negative count can be expected exactly as it is printed, such
// as "-3".
std::string CountBlock(const std::string& value) {
    return "    <Parameter>\r\n"
           "      <Name>GoodScanCount</Name>\r\n"
           "      <Value>" + value + "</Value>\r\n"
           "    </Parameter>\r\n";
}

// Starts by closing the event section that kHead opened, so head, blocks and this text join
// without anything between them. The values repeat the defaults of FakeStatisticsDevice and must
// change with them.
const std::string kDeviceEquipment =
    "  </Event>\r\n"
    "  <Equipment>\r\n"
    "     <UnifiedPOSVersion>1.14</UnifiedPOSVersion>\r\n"
    "     <DeviceCategory UPOS=\"Scanner\" />\r\n"
    "     <ManufacturerName>Morvantix</ManufacturerName>\r\n"
    "     <ModelName>MX-200</ModelName>\r\n"
    "     <SerialNumber>SN0042</SerialNumber>\r\n"
    "     <ManufactureDate>2023-04-01</ManufactureDate>\r\n"
    "     <MechanicalRevision>B</MechanicalRevision>\r\n"
    "     <FirmwareRevision>3.1.7</FirmwareRevision>\r\n"
    "     <Interface>USB-HID</Interface>\r\n"
    "     <InstallationDate>2024-01-15</InstallationDate>\r\n"
    "  </Equipment>\r\n"
    "</UPOSStat>";

// Without a device each element stays but is empty, except the version and the manufacturer, which
// do not come from the device. That differs from a device whose text is empty, where some elements
// disappear.
const std::string kNoDeviceEquipment =
    "  </Event>\r\n"
    "  <Equipment>\r\n"
    "     <UnifiedPOSVersion>1.14</UnifiedPOSVersion>\r\n"
    "     <DeviceCategory UPOS=\"\" />\r\n"
    "     <ManufacturerName>Morvantix</ManufacturerName>\r\n"
    "     <ModelName></ModelName>\r\n"
    "     <SerialNumber></SerialNumber>\r\n"
    "     <ManufactureDate></ManufactureDate>\r\n"
    "     <MechanicalRevision></MechanicalRevision>\r\n"
    "     <FirmwareRevision></FirmwareRevision>\r\n"
    "     <Interface></Interface>\r\n"
    "     <InstallationDate></InstallationDate>\r\n"
    "  </Equipment>\r\n"
    "</UPOSStat>";

// Member order matters: the statistics object is constructed with a reference to the queue, so the
// queue is declared first. Being declared last, the statistics object is also destroyed first,
// while the queue and the device it was given still exist.
class ScannerStatisticsTest : public testing::Test {
protected:
    ScannerStatisticsTest() { statistics.SetDevice(&device); }

    void AcceptLabels(int n) {
        // Each added label raises the good scan count by one. The ASSERT leaves only this helper
        // when it fails, not the calling test.
        for (int i = 0; i < n; ++i) ASSERT_TRUE(inputQueue.Add("1010123456789012"));
    }
    std::string Retrieve(std::string_view names) {
        std::string out;
        // EXPECT lets the test go on after a failure; the names are printed to tell which
        // selection it was.
        EXPECT_TRUE(statistics.Retrieve(names, out)) << names;
        return out;
    }
    // Narrows to 32 bits before reading the sign, so a count held as 0xFFFFFFFD comes back as -3
    // and not as 4294967293.
    int64_t Count() const { return static_cast<int32_t>(static_cast<uint32_t>(inputQueue.GetGoodScanCount())); }

    InputDataManager inputQueue;
    FakeStatisticsDevice device;
    ScannerStatistics statistics{"1.14.2", inputQueue};
};

TEST_F(ScannerStatisticsTest, FullDocumentWithDeviceIsExact) {
    AcceptLabels(3);
    EXPECT_EQ(Retrieve(""), kHead + CountBlock("3") + kDeviceEquipment);
}

TEST_F(ScannerStatisticsTest, FullDocumentWithoutDeviceIsExact) {
    statistics.SetDevice(nullptr);
    EXPECT_EQ(Retrieve(""), kHead + CountBlock("0") + kNoDeviceEquipment);
}

TEST_F(ScannerStatisticsTest, VersionIsCutBeforeTheLastDot) {
    EXPECT_EQ(statistics.GetVersion(), "1.14");
    // One dot leaves only the part before it, and "7" without a dot is kept whole.
    EXPECT_EQ(ScannerStatistics("2.0", inputQueue).GetVersion(), "2");
    EXPECT_EQ(ScannerStatistics("7", inputQueue).GetVersion(), "7");
}

TEST_F(ScannerStatisticsTest, EmptyDeviceInformationLeavesItsElementOut) {
    // Three texts are emptied, but only two elements may vanish: the model name is the contrast
    // that keeps its empty element.
    device.serial.clear();
    device.installationDate.clear();
    device.model.clear();
    const auto document = Retrieve("");
    // Searching for the bare name covers opening and closing tags alike.
    EXPECT_EQ(document.find("SerialNumber"), std::string::npos);
    EXPECT_EQ(document.find("InstallationDate"), std::string::npos);
    EXPECT_NE(document.find("     <ModelName></ModelName>\r\n"), std::string::npos);  // always present
    EXPECT_NE(document.find("     <Interface>USB-HID</Interface>\r\n"), std::string::npos);
}

TEST_F(ScannerStatisticsTest, DeviceTextsAreEscapedSoTheDocumentStaysWellFormed) {
    // Covers both places a device text can land in: the category inside a quoted attribute, where
    // a raw quote would end the value, and the others as element content.
    device.category = "Scan\"ner";
    device.model = "A&B <MX>";
    device.serial = "it's";
    device.firmwareRevision = "1>0";
    const auto document = Retrieve("");
    EXPECT_NE(document.find("     <DeviceCategory UPOS=\"Scan&quot;ner\" />\r\n"), std::string::npos);
    EXPECT_NE(document.find("     <ModelName>A&amp;B &lt;MX&gt;</ModelName>\r\n"), std::string::npos);
    EXPECT_NE(document.find("     <SerialNumber>it&apos;s</SerialNumber>\r\n"), std::string::npos);
    EXPECT_NE(document.find("     <FirmwareRevision>1&gt;0</FirmwareRevision>\r\n"), std::string::npos);
    EXPECT_NE(document.find("     <Interface>USB-HID</Interface>\r\n"), std::string::npos);  // unchanged
}

// Selections that succeed, by the event section they give.
struct SelectionCase {
    const char* names;
    // False still means success, with nothing between the opening and closing tags of the event
    // section.
    bool hasCountBlock;
};

class RetrieveSelectionTest : public ScannerStatisticsTest, public testing::WithParamInterface<SelectionCase> {};

TEST_P(RetrieveSelectionTest, GivesTheCountBlockOrAnEmptyEventSection) {
    AcceptLabels(2);
    const std::string expected = kHead + (GetParam().hasCountBlock ? CountBlock("2") : "") + kDeviceEquipment;
    EXPECT_EQ(Retrieve(GetParam().names), expected);
}

// A value after "=" is ignored when reading: "GoodScanCount=55" still prints the real count of 2.
// Equipment names and "M_" are valid selections that add no parameter block.
INSTANTIATE_TEST_SUITE_P(Names, RetrieveSelectionTest,
                         testing::Values(SelectionCase{"", true}, SelectionCase{"U_", true},
                                         SelectionCase{"GoodScanCount", true},
                                         SelectionCase{"GoodScanCount=55", true},
                                         SelectionCase{"GoodScanCount,ModelName", true},
                                         SelectionCase{"ModelName", false}, SelectionCase{"M_", false},
                                         SelectionCase{"UnifiedPOSVersion,InstallationDate", false}));

class RetrieveRejectionTest : public ScannerStatisticsTest, public testing::WithParamInterface<const char*> {};

TEST_P(RetrieveRejectionTest, FailsAndLeavesTheBufferAlone) {
    // A non-empty start value makes both clearing and appending visible on failure.
    std::string out = "caller's text";
    EXPECT_FALSE(statistics.Retrieve(GetParam(), out));
    EXPECT_EQ(out, "caller's text");
}

// Names must match exactly: letter case counts, and parts are not trimmed, so " ModelName" with
// its leading space is unknown. "GoodScanCount," and "," fail through their empty parts, although
// a wholly empty text selects everything. The group names "U_" and "M_" are refused as members of
// a longer list.
INSTANTIATE_TEST_SUITE_P(Names, RetrieveRejectionTest,
                         testing::Values("goodscancount", "GoodScanCount, ModelName", "GoodScanCount,",
                                         "U_,GoodScanCount", "M_,ModelName", "Unknown", ",", "ModelName=x,u_"));

// Reset and update: the outcome, the count afterwards (starting from 5) and what the scanner got.
struct ChangeCase {
    const char* text;
    bool succeeds;
    // Doubles as the value expected at the scanner when writesScanner is true.
    int32_t countAfter;
    bool writesScanner;
};

// Lets the test framework print the text of a failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << '"' << c.text << '"'; }

class ChangeTest : public ScannerStatisticsTest {
protected:
    // Starts from 5, so a reset to 0 and an untouched count can be told apart.
    void SetUp() override { inputQueue.SetGoodScanCount(5); }
    void Check(const ChangeCase& c, bool result) {
        EXPECT_EQ(result, c.succeeds);
        EXPECT_EQ(Count(), c.countAfter);
        if (c.writesScanner) {
            // Comparing the whole vector also proves that the scanner was written exactly once per
            // call.
            EXPECT_EQ(device.written, std::vector<int32_t>{c.countAfter});
        } else {
            EXPECT_TRUE(device.written.empty());
        }
    }
};

class ResetTest : public ChangeTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ResetTest, SetsTheCountByTheSelection) {
    Check(GetParam(), statistics.Reset(GetParam().text));
}

// "M_" succeeds yet changes nothing. One unsuitable name rejects the whole list before the count
// is touched, so "GoodScanCount,ModelName" leaves 5 and writes nothing.
INSTANTIATE_TEST_SUITE_P(Names, ResetTest,
                         testing::Values(ChangeCase{"", true, 0, true}, ChangeCase{"U_", true, 0, true},
                                         ChangeCase{"M_", true, 5, false},
                                         ChangeCase{"GoodScanCount", true, 0, true},
                                         ChangeCase{"ModelName", false, 5, false},
                                         ChangeCase{"GoodScanCount,ModelName", false, 5, false},
                                         ChangeCase{"GoodScanCount,Unknown", false, 5, false},
                                         ChangeCase{"U_,GoodScanCount", false, 5, false}));

class UpdateTest : public ChangeTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(UpdateTest, SetsTheCountFromTheText) {
    Check(GetParam(), statistics.Update(GetParam().text));
}

// The first item that addresses the count decides: "U_=4,GoodScanCount=8" gives 4. The name of the
// second case is two literal quote characters. Text without digits counts as 0, and 99999999999
// saturates to 2147483647. A name without "=" fails here, unlike in Reset.
INSTANTIATE_TEST_SUITE_P(Texts, UpdateTest,
                         testing::Values(ChangeCase{"GoodScanCount=12", true, 12, true},
                                         ChangeCase{"\"\"=7", true, 7, true},
                                         ChangeCase{"U_=9", true, 9, true},
                                         ChangeCase{"U_=none", true, 0, true},
                                         ChangeCase{"U_=4,GoodScanCount=8", true, 4, true},
                                         ChangeCase{"M_=3", true, 5, false},
                                         ChangeCase{"GoodScanCount=-3", true, -3, true},
                                         ChangeCase{"GoodScanCount=99999999999", true, 2147483647, true},
                                         ChangeCase{"GoodScanCount", false, 5, false},
                                         ChangeCase{"ModelName=4", false, 5, false},
                                         ChangeCase{"GoodScanCount=1,Unknown=2", false, 5, false},
                                         ChangeCase{"goodscancount=1", false, 5, false}));

TEST_F(ScannerStatisticsTest, NegativeCountReadsBackInTheDocument) {
    ASSERT_TRUE(statistics.Update("GoodScanCount=-3"));
    EXPECT_EQ(Retrieve("GoodScanCount"), kHead + CountBlock("-3") + kDeviceEquipment);
}

TEST_F(ScannerStatisticsTest, RefusedScannerWriteFailsButTheQueueKeepsTheNewCount) {
    device.acceptWrites = false;
    // The queue is updated even though the scanner refuses, so false does not mean that nothing
    // changed: a caller sees 12 in the queue after the failure.
    EXPECT_FALSE(statistics.Update("GoodScanCount=12"));
    EXPECT_EQ(Count(), 12);
    EXPECT_FALSE(statistics.Reset("GoodScanCount"));
    EXPECT_EQ(Count(), 0);
    // The count is already 0 at this point, and the refusal is still reported.
    EXPECT_FALSE(statistics.Reset(""));
}

TEST_F(ScannerStatisticsTest, WithoutDeviceResetAndUpdateSucceedWithoutTouchingIt) {
    AcceptLabels(4);
    statistics.SetDevice(nullptr);
    // A missing device is not a failure, in contrast to one that refuses the write.
    EXPECT_TRUE(statistics.Reset("GoodScanCount"));
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(statistics.Update("GoodScanCount=6"));
    EXPECT_EQ(Count(), 6);
    // The fake still exists but was detached, so an entry here would mean that the old pointer was
    // still in use.
    EXPECT_TRUE(device.written.empty());
    EXPECT_EQ(Retrieve(""), kHead + CountBlock("6") + kNoDeviceEquipment);
}

}  // namespace
