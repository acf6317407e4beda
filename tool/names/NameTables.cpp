/*
 * Turns numeric OPOS values into readable text by looking them up in two constant tables, one for
 * result codes and states, one for scan data types. Both public functions go through the same
 * binary search, which gives a null pointer for a value that has no entry. They differ in what
 * they do with that null: the result-code side prints the number itself, so nothing is lost from
 * the report, while the scan-type side falls back to one fixed name. The tables are constants and
 * the functions keep no state, so calls do not affect each other.
 */
#include "tool/names/NameTables.h"

#include <algorithm>
#include <iterator>

namespace {

// The text points at a string literal, which lives as long as the program, so the pointer can be
// handed out of the search without copying or freeing.
struct Name {
    long value;
    const wchar_t* text;
};

// Both tables are sorted by value for a binary search.
constexpr Name kResultCodes[] = {
    {0, L"OPOS_SUCCESS"},          {1, L"OPOS_S_CLOSED"},          {2, L"OPOS_S_IDLE"},
    {3, L"OPOS_S_BUSY"},           {4, L"OPOS_S_ERROR"},           {101, L"OPOS_E_CLOSED"},
    {102, L"OPOS_E_CLAIMED"},      {103, L"OPOS_E_NOTCLAIMED"},    {104, L"OPOS_E_NOSERVICE"},
    {105, L"OPOS_E_DISABLED"},     {106, L"OPOS_E_ILLEGAL"},       {107, L"OPOS_E_NOHARDWARE"},
    {108, L"OPOS_E_OFFLINE"},      {109, L"OPOS_E_NOEXIST"},       {110, L"OPOS_E_EXISTS"},
    {111, L"OPOS_E_FAILURE"},      {112, L"OPOS_E_TIMEOUT"},       {113, L"OPOS_E_BUSY"},
    {114, L"OPOS_E_EXTENDED"},     {115, L"OPOS_E_DEPRECATED"},    {280, L"OPOS_ESTATS_ERROR"},
    {281, L"OPOS_EFIRMWARE_BAD_FILE"}, {282, L"OPOS_ESTATS_DEPENDENCY"}, {301, L"OPOS_OR_ALREADYOPEN"},
    {302, L"OPOS_OR_REGBADNAME"},  {303, L"OPOS_OR_REGPROGID"},    {304, L"OPOS_OR_CREATE"},
    {305, L"OPOS_OR_BADIF"},       {306, L"OPOS_OR_FAILEDOPEN"},   {307, L"OPOS_OR_BADVERSION"},
    {401, L"OPOS_ORS_NOPORT"},     {402, L"OPOS_ORS_NOTSUPPORTED"}, {403, L"OPOS_ORS_CONFIG"},
    {450, L"OPOS_ORS_SPECIFIC"},   {2000, L"OPOS_PS_UNKNOWN"},     {2001, L"OPOS_PS_ONLINE"},
    {2002, L"OPOS_PS_OFF"},        {2003, L"OPOS_PS_OFFLINE"},     {2004, L"OPOS_PS_OFF_OFFLINE"},
};

// Values 103 and 104 each stand for two constants, so both names share one text joined by "&". A
// second row with the same value would never be found, because the search stops at the first
// match. The numbering has gaps, for instance 123 to 130, and new rows must go in at their sorted
// place.
constexpr Name kScanDataTypes[] = {
    {101, L"SCAN_SDT_UPCA"}, {102, L"SCAN_SDT_UPCE"}, {103, L"SCAN_SDT_EAN8 & SCAN_SDT_JAN8"},
    {104, L"SCAN_SDT_EAN13 & SCAN_SDT_JAN13"}, {105, L"SCAN_SDT_TF"}, {106, L"SCAN_SDT_ITF"},
    {107, L"SCAN_SDT_Codabar"}, {108, L"SCAN_SDT_Code39"}, {109, L"SCAN_SDT_Code93"},
    {110, L"SCAN_SDT_Code128"}, {111, L"SCAN_SDT_UPCA_S"}, {112, L"SCAN_SDT_UPCE_S"},
    {113, L"SCAN_SDT_UPCD1"}, {114, L"SCAN_SDT_UPCD2"}, {115, L"SCAN_SDT_UPCD3"},
    {116, L"SCAN_SDT_UPCD4"}, {117, L"SCAN_SDT_UPCD5"}, {118, L"SCAN_SDT_EAN8_S"},
    {119, L"SCAN_SDT_EAN13_S"}, {120, L"SCAN_SDT_EAN128"}, {121, L"SCAN_SDT_OCRA"},
    {122, L"SCAN_SDT_OCRB"}, {131, L"SCAN_SDT_GS1DATABAR"}, {132, L"SCAN_SDT_GS1DATABAR_E"},
    {133, L"SCAN_SDT_ITF_CK"}, {134, L"SCAN_SDT_GS1DATABAR_TYPE2"}, {135, L"SCAN_SDT_AMES"},
    {136, L"SCAN_SDT_TFMAT"}, {137, L"SCAN_SDT_Code39_CK"}, {138, L"SCAN_SDT_Code32"},
    {139, L"SCAN_SDT_CodeCIP"}, {140, L"SCAN_SDT_TRIOPTIC39"}, {141, L"SCAN_SDT_ISBT128"},
    {142, L"SCAN_SDT_Code11"}, {143, L"SCAN_SDT_MSI"}, {144, L"SCAN_SDT_PLESSEY"},
    {145, L"SCAN_SDT_TELEPEN"}, {151, L"SCAN_SDT_CCA"}, {152, L"SCAN_SDT_CCB"},
    {153, L"SCAN_SDT_CCC"}, {154, L"SCAN_SDT_TLC39"}, {201, L"SCAN_SDT_PDF417"},
    {202, L"SCAN_SDT_MAXICODE"}, {203, L"SCAN_SDT_DATAMATRIX"}, {204, L"SCAN_SDT_QRCODE"},
    {205, L"SCAN_SDT_UQRCODE"}, {206, L"SCAN_SDT_AZTEC"}, {207, L"SCAN_SDT_UPDF417"},
    {208, L"SCAN_SDT_GS1DATAMATRIX"}, {209, L"SCAN_SDT_GS1QRCODE"}, {210, L"SCAN_SDT_Code49"},
    {211, L"SCAN_SDT_Code16k"}, {212, L"SCAN_SDT_CodablockA"}, {213, L"SCAN_SDT_CodablockF"},
    {214, L"SCAN_SDT_Codablock256"}, {215, L"SCAN_SDT_HANXIN"}, {301, L"SCAN_SDT_AusPost"},
    {302, L"SCAN_SDT_CanPost"}, {303, L"SCAN_SDT_ChinaPost"}, {304, L"SCAN_SDT_DutchKix"},
    {305, L"SCAN_SDT_InfoMail"}, {306, L"SCAN_SDT_JapanPost"}, {307, L"SCAN_SDT_KoreanPost"},
    {308, L"SCAN_SDT_SwedenPost"}, {309, L"SCAN_SDT_UkPost"}, {310, L"SCAN_SDT_UsIntelligent"},
    {311, L"SCAN_SDT_UsPlanet"}, {312, L"SCAN_SDT_PostNet"}, {501, L"SCAN_SDT_OTHER"},
};

// The array is taken by reference so that its length N is deduced; a table can grow without a
// separate count to maintain.
template <size_t N>
const wchar_t* Find(const Name (&table)[N], long value) {
    // Gives the first row whose value is not less than the one sought, which may be a larger
    // neighbour: 116 in the result codes lands on the row for 280.
    const auto it = std::lower_bound(std::begin(table), std::end(table), value,
                                     [](const Name& n, long v) { return n.value < v; });
    // The end test must come first, since 2005 lies past the last result code and leaves nothing
    // to dereference. The equality test then rejects a neighbour such as 280 for 116.
    return it != std::end(table) && it->value == value ? it->text : nullptr;
}

}  // namespace

std::wstring ResultCodeToText(long value) {
    // A row's text is never null, so a null pointer here can mean just one thing: no row has this
    // value.
    if (const wchar_t* text = Find(kResultCodes, value)) return text;
    return std::to_wstring(value);
}

std::wstring ScanDataTypeToText(long value) {
    // 0 and -1 both land on the first row, 101, fail the equality test and so reach the fallback
    // below.
    if (const wchar_t* text = Find(kScanDataTypes, value)) return text;
    return L"SCAN_SDT_UNKNOWN";
}
