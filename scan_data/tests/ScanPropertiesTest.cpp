/*
 * Checks how one record is turned into the three scan properties: the raw data text, the decoded
 * label text and the type. The binary conversion decides how label bytes are written as
 * characters, and the decode flag decides whether the label and type are filled or left empty and
 * 0. The fixture holds the two buffers and the type, preloaded with marker values, so a test can
 * tell a replaced property from an untouched one. One test runs the whole path from queued text to
 * filled properties.
 */
#include "scan_data/ScanProperties.h"

#include "opos/OposConstants.h"
#include "scan_data/InputDataManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ScanPropertiesTest : public testing::Test {
protected:
    // Stale text from an earlier delivery, which every fill must replace.
    ScanPropertiesTest()
        : scanData(kScanPropertyCapacity, u'S'), scanDataLabel(kScanPropertyCapacity, u'L') {
        // The closing zero keeps the string reads below inside the buffer; untouched, each one
        // reads as kScanPropertyCapacity - 1 marker characters.
        scanData.back() = u'\0';
        scanDataLabel.back() = u'\0';
    }

    bool Fill(const InputData& record, int32_t binaryConversion, bool decodeData) {
        return FillScanProperties(record, binaryConversion, decodeData, scanData.data(),
                                  scanDataLabel.data(), scanDataType);
    }

    // Reads up to the first zero, so stale characters behind a shorter new text do not show.
    std::u16string ScanData() const { return scanData.data(); }
    std::u16string ScanDataLabel() const { return scanDataLabel.data(); }

    std::vector<char16_t> scanData;
    std::vector<char16_t> scanDataLabel;
    // No symbology type is negative, so -7 still standing means the type was not written.
    int32_t scanDataType = -7;
};

struct FillCase {
    const char* name;
    int32_t binaryConversion;
    bool decodeData;
    std::u16string expectedData;
    std::u16string expectedLabel;
    int32_t expectedType;
};

class ScanPropertiesFillTest : public ScanPropertiesTest,
                               public testing::WithParamInterface<FillCase> {};

TEST_P(ScanPropertiesFillTest, FillsFromBarcodeRecord) {
    // The two bytes are 0x34 and 0x80. Nibble conversion writes one character per half byte, 34
    // and 80; decimal writes three digits per byte, 052 and 128. With no conversion each byte
    // becomes the character of the same value.
    const BarcodeData record("4\x80", SCAN_SDT_EAN8);
    ASSERT_TRUE(Fill(record, GetParam().binaryConversion, GetParam().decodeData));
    EXPECT_EQ(ScanData(), GetParam().expectedData);
    EXPECT_EQ(ScanDataLabel(), GetParam().expectedLabel);
    EXPECT_EQ(scanDataType, GetParam().expectedType);
}

// A conversion value outside the three modes still counts as a successful fill: the texts are
// emptied, and the type still follows the decode flag.
INSTANTIATE_TEST_SUITE_P(
    ModesAndDecodeData, ScanPropertiesFillTest,
    testing::Values(
        FillCase{"NoneDecoded", OPOS_BC_NONE, true, u"4\u0080", u"4\u0080", 103},
        FillCase{"NoneNotDecoded", OPOS_BC_NONE, false, u"4\u0080", u"", 0},
        FillCase{"NibbleDecoded", OPOS_BC_NIBBLE, true, u"3480", u"3480", 103},
        FillCase{"NibbleNotDecoded", OPOS_BC_NIBBLE, false, u"3480", u"", 0},
        FillCase{"DecimalDecoded", OPOS_BC_DECIMAL, true, u"052128", u"052128", 103},
        FillCase{"DecimalNotDecoded", OPOS_BC_DECIMAL, false, u"052128", u"", 0},
        FillCase{"UnknownConversionGivesEmptyTexts", 7, true, u"", u"", 103},
        FillCase{"NegativeConversionGivesEmptyTexts", -1, false, u"", u"", 0}),
    [](const testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST_F(ScanPropertiesTest, RecordOfAnotherKindLeavesPropertiesUntouched) {
    const InputData plain("123");
    EXPECT_FALSE(Fill(plain, OPOS_BC_NONE, true));
    EXPECT_EQ(ScanData(), std::u16string(kScanPropertyCapacity - 1, u'S'));
    EXPECT_EQ(ScanDataLabel(), std::u16string(kScanPropertyCapacity - 1, u'L'));
    EXPECT_EQ(scanDataType, -7);
}

TEST_F(ScanPropertiesTest, LongLabelFillsBothBuffersToTheirLimit) {
    const BarcodeData record(std::string(5000, '\x5A'), SCAN_SDT_PDF417);
    ASSERT_TRUE(Fill(record, OPOS_BC_NIBBLE, true));
    EXPECT_EQ(ScanData().size(), kScanPropertyCapacity - 1);
    EXPECT_EQ(ScanDataLabel(), ScanData());
    // Nibble conversion turns each 0x5A into two characters, the first of them 5. Ending on 5
    // shows that the text is cut at the buffer's limit, even in the middle of a byte's pair.
    EXPECT_EQ(ScanData().back(), u'5');
}

// From the scanner's text to the application's properties, with BinaryConversion changed
// while labels wait: the value at delivery counts.
TEST_F(ScanPropertiesTest, DeliveryUsesConversionInForceWhenRecordIsTaken) {
    InputDataManager manager;
    ASSERT_TRUE(manager.Add("1014006381333931"));
    ASSERT_TRUE(manager.Add("201"));
    ASSERT_TRUE(manager.Add("1014006381333931"));

    ASSERT_TRUE(Fill(*manager.TakeNext(), OPOS_BC_NONE, true));
    EXPECT_EQ(ScanData(), u"4006381333931");
    EXPECT_EQ(scanDataType, SCAN_SDT_UPCA);

    // A label without data must still overwrite the previous delivery, or the application would
    // see the first label again.
    ASSERT_TRUE(Fill(*manager.TakeNext(), OPOS_BC_DECIMAL, true));
    EXPECT_EQ(ScanData(), u"");
    EXPECT_EQ(ScanDataLabel(), u"");
    EXPECT_EQ(scanDataType, SCAN_SDT_PDF417);

    ASSERT_TRUE(Fill(*manager.TakeNext(), OPOS_BC_DECIMAL, false));
    // Thirteen characters give 39 digits: 4 is character 52, written 052, and 0 is 48, written
    // 048.
    EXPECT_EQ(ScanData(), u"052048048054051056049051051051057051049");
    EXPECT_EQ(ScanDataLabel(), u"");
    EXPECT_EQ(scanDataType, SCAN_SDT_UNKNOWN);
}

TEST_F(ScanPropertiesTest, NullBufferIsRefused) {
    const BarcodeData record("1", SCAN_SDT_UPCA);
    EXPECT_FALSE(FillScanProperties(record, OPOS_BC_NONE, true, nullptr, scanDataLabel.data(),
                                    scanDataType));
    EXPECT_FALSE(FillScanProperties(record, OPOS_BC_NONE, true, scanData.data(), nullptr,
                                    scanDataType));
    // The type stays unwritten too, so a refused call leaves no half-filled set of properties.
    EXPECT_EQ(scanDataType, -7);
}

}  // namespace
