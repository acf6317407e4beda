// The OPOS constants shared by every deliverable, with the values of the published standard.
#pragma once

#include <cstdint>

// Result codes.
constexpr int32_t OPOS_SUCCESS = 0;
// These are plain integers, and several groups in this header reuse the same numbers: 101 is
// OPOS_E_CLOSED and also SCAN_SDT_UPCA. The compiler cannot tell them apart, so a value has a
// meaning only together with the property or result it came from.
constexpr int32_t OPOS_E_CLOSED = 101;
constexpr int32_t OPOS_E_CLAIMED = 102;
constexpr int32_t OPOS_E_NOTCLAIMED = 103;
constexpr int32_t OPOS_E_NOSERVICE = 104;
constexpr int32_t OPOS_E_DISABLED = 105;
constexpr int32_t OPOS_E_ILLEGAL = 106;
constexpr int32_t OPOS_E_NOHARDWARE = 107;
constexpr int32_t OPOS_E_OFFLINE = 108;
constexpr int32_t OPOS_E_NOEXIST = 109;
constexpr int32_t OPOS_E_EXISTS = 110;
constexpr int32_t OPOS_E_FAILURE = 111;
constexpr int32_t OPOS_E_TIMEOUT = 112;
constexpr int32_t OPOS_E_BUSY = 113;
// Says that the detail is in the extended result code, where values such as OPOS_ESTATS_ERROR
// belong.
constexpr int32_t OPOS_E_EXTENDED = 114;
constexpr int32_t OPOS_E_DEPRECATED = 115;

// Extended result codes.
constexpr int32_t OPOSERREXT = 200;
// The sums give 280, 281 and 282. The offset of 80 leaves 201 to 279 free of these general codes.
constexpr int32_t OPOS_ESTATS_ERROR = 80 + OPOSERREXT;
constexpr int32_t OPOS_EFIRMWARE_BAD_FILE = 81 + OPOSERREXT;
constexpr int32_t OPOS_ESTATS_DEPENDENCY = 82 + OPOSERREXT;

// Device states.
constexpr int32_t OPOS_S_CLOSED = 1;
constexpr int32_t OPOS_S_IDLE = 2;
constexpr int32_t OPOS_S_BUSY = 3;
constexpr int32_t OPOS_S_ERROR = 4;

// Open results of the control object and of service objects.
constexpr int32_t OPOS_OR_ALREADYOPEN = 301;
constexpr int32_t OPOS_OR_REGBADNAME = 302;
constexpr int32_t OPOS_OR_REGPROGID = 303;
constexpr int32_t OPOS_OR_CREATE = 304;
constexpr int32_t OPOS_OR_BADIF = 305;
constexpr int32_t OPOS_OR_FAILEDOPEN = 306;
constexpr int32_t OPOS_OR_BADVERSION = 307;
// The 400 range keeps these reasons apart from the 301 to 307 above, so one open result can hold
// either kind.
constexpr int32_t OPOS_ORS_NOPORT = 401;
constexpr int32_t OPOS_ORS_NOTSUPPORTED = 402;
constexpr int32_t OPOS_ORS_CONFIG = 403;
constexpr int32_t OPOS_ORS_SPECIFIC = 450;

// Power reporting, notification and state.
constexpr int32_t OPOS_PR_NONE = 0;
constexpr int32_t OPOS_PR_STANDARD = 1;
constexpr int32_t OPOS_PR_ADVANCED = 2;
constexpr int32_t OPOS_PN_DISABLED = 0;
constexpr int32_t OPOS_PN_ENABLED = 1;
// Unknown has no status event of its own. The four states after it have the same numbers as the
// power events below, 2001 to 2004, so a change to either list has to be made in both.
constexpr int32_t OPOS_PS_UNKNOWN = 2000;
constexpr int32_t OPOS_PS_ONLINE = 2001;
constexpr int32_t OPOS_PS_OFF = 2002;
constexpr int32_t OPOS_PS_OFFLINE = 2003;
constexpr int32_t OPOS_PS_OFF_OFFLINE = 2004;

// Status update events.
constexpr int32_t OPOS_SUE_POWER_ONLINE = 2001;
constexpr int32_t OPOS_SUE_POWER_OFF = 2002;
constexpr int32_t OPOS_SUE_POWER_OFFLINE = 2003;
constexpr int32_t OPOS_SUE_POWER_OFF_OFFLINE = 2004;
// A base rather than a single value: progress events add the percentage done, so 45 percent is
// 2145. That is why the numbers up to 2200, which is complete, must stay unused.
constexpr int32_t OPOS_SUE_UF_PROGRESS = 2100;
constexpr int32_t OPOS_SUE_UF_COMPLETE = 2200;
constexpr int32_t OPOS_SUE_UF_FAILED_DEV_OK = 2201;
constexpr int32_t OPOS_SUE_UF_FAILED_DEV_UNRECOVERABLE = 2202;
constexpr int32_t OPOS_SUE_UF_FAILED_DEV_NEEDS_FIRMWARE = 2203;
constexpr int32_t OPOS_SUE_UF_FAILED_DEV_UNKNOWN = 2204;
constexpr int32_t OPOS_SUE_UF_COMPLETE_DEV_NOT_RESTORED = 2205;

// Binary conversion.
constexpr int32_t OPOS_BC_NONE = 0;
// The value is a mode, not a width: a byte becomes one character with NONE, two with NIBBLE and
// three with DECIMAL. Four bytes of data thus give 4, 8 or 12 characters.
constexpr int32_t OPOS_BC_NIBBLE = 1;
constexpr int32_t OPOS_BC_DECIMAL = 2;

// Health check levels.
constexpr int32_t OPOS_CH_INTERNAL = 1;
constexpr int32_t OPOS_CH_EXTERNAL = 2;
constexpr int32_t OPOS_CH_INTERACTIVE = 3;

// Error loci and responses.
constexpr int32_t OPOS_EL_OUTPUT = 1;
constexpr int32_t OPOS_EL_INPUT = 2;
constexpr int32_t OPOS_EL_INPUT_DATA = 3;
// Responses start at 11, clear of the loci 1 to 3, so one cannot be mistaken for the other.
constexpr int32_t OPOS_ER_RETRY = 11;
constexpr int32_t OPOS_ER_CLEAR = 12;
constexpr int32_t OPOS_ER_CONTINUEINPUT = 13;

// Property indices: common numeric, common string, scanner-specific.
constexpr int32_t PIDX_NUMBER = 0;
// Added to an index, this base marks a string property. Numeric indices all stay below 1000000, so
// a comparison with it is enough to tell the two kinds apart.
constexpr int32_t PIDX_STRING = 1000000;
// Moves the scanner's own properties clear of the common ones, whose highest offset here is 505.
// It is combined with either the numeric or the string base.
constexpr int32_t PIDX_SCAN = 10000;

constexpr int32_t PIDX_Claimed = 1 + PIDX_NUMBER;
constexpr int32_t PIDX_DataEventEnabled = 2 + PIDX_NUMBER;
constexpr int32_t PIDX_DeviceEnabled = 3 + PIDX_NUMBER;
constexpr int32_t PIDX_FreezeEvents = 4 + PIDX_NUMBER;
constexpr int32_t PIDX_OutputID = 5 + PIDX_NUMBER;
constexpr int32_t PIDX_ResultCode = 6 + PIDX_NUMBER;
constexpr int32_t PIDX_ResultCodeExtended = 7 + PIDX_NUMBER;
constexpr int32_t PIDX_ServiceObjectVersion = 8 + PIDX_NUMBER;
constexpr int32_t PIDX_State = 9 + PIDX_NUMBER;
constexpr int32_t PIDX_AutoDisable = 10 + PIDX_NUMBER;
constexpr int32_t PIDX_BinaryConversion = 11 + PIDX_NUMBER;
constexpr int32_t PIDX_DataCount = 12 + PIDX_NUMBER;
constexpr int32_t PIDX_PowerNotify = 13 + PIDX_NUMBER;
constexpr int32_t PIDX_PowerState = 14 + PIDX_NUMBER;
// Capabilities start at 501, which leaves room after 14 for further common properties.
constexpr int32_t PIDX_CapPowerReporting = 501 + PIDX_NUMBER;
constexpr int32_t PIDX_CapStatisticsReporting = 502 + PIDX_NUMBER;
constexpr int32_t PIDX_CapUpdateStatistics = 503 + PIDX_NUMBER;
constexpr int32_t PIDX_CapCompareFirmwareVersion = 504 + PIDX_NUMBER;
constexpr int32_t PIDX_CapUpdateFirmware = 505 + PIDX_NUMBER;

// Offset 1 is also used by PIDX_Claimed; the base makes the difference, 1000001 against 1.
constexpr int32_t PIDX_CheckHealthText = 1 + PIDX_STRING;
constexpr int32_t PIDX_DeviceDescription = 2 + PIDX_STRING;
constexpr int32_t PIDX_DeviceName = 3 + PIDX_STRING;
constexpr int32_t PIDX_ServiceObjectDescription = 4 + PIDX_STRING;

constexpr int32_t PIDXScan_DecodeData = 1 + PIDX_SCAN + PIDX_NUMBER;
constexpr int32_t PIDXScan_ScanDataType = 2 + PIDX_SCAN + PIDX_NUMBER;
// Both bases add up: 1 + 10000 + 1000000 is 1010001, while the numeric PIDXScan_DecodeData with
// the same offset is 10001.
constexpr int32_t PIDXScan_ScanData = 1 + PIDX_SCAN + PIDX_STRING;
constexpr int32_t PIDXScan_ScanDataLabel = 2 + PIDX_SCAN + PIDX_STRING;

// Scanner data types (symbologies).
constexpr int32_t SCAN_SDT_UPCA = 101;
constexpr int32_t SCAN_SDT_UPCE = 102;
constexpr int32_t SCAN_SDT_JAN8 = 103;
// The JAN and EAN names are two spellings of one value, here and for 104 below. A switch that
// lists both as cases does not compile.
constexpr int32_t SCAN_SDT_EAN8 = 103;
constexpr int32_t SCAN_SDT_JAN13 = 104;
constexpr int32_t SCAN_SDT_EAN13 = 104;
constexpr int32_t SCAN_SDT_TF = 105;
constexpr int32_t SCAN_SDT_ITF = 106;
constexpr int32_t SCAN_SDT_Codabar = 107;
constexpr int32_t SCAN_SDT_Code39 = 108;
constexpr int32_t SCAN_SDT_Code93 = 109;
constexpr int32_t SCAN_SDT_Code128 = 110;
constexpr int32_t SCAN_SDT_UPCA_S = 111;
constexpr int32_t SCAN_SDT_UPCE_S = 112;
constexpr int32_t SCAN_SDT_UPCD1 = 113;
constexpr int32_t SCAN_SDT_UPCD2 = 114;
constexpr int32_t SCAN_SDT_UPCD3 = 115;
constexpr int32_t SCAN_SDT_UPCD4 = 116;
constexpr int32_t SCAN_SDT_UPCD5 = 117;
constexpr int32_t SCAN_SDT_EAN8_S = 118;
constexpr int32_t SCAN_SDT_EAN13_S = 119;
constexpr int32_t SCAN_SDT_EAN128 = 120;
constexpr int32_t SCAN_SDT_OCRA = 121;
constexpr int32_t SCAN_SDT_OCRB = 122;
// The numbering has gaps, here from 123 to 130, so a value between the first and last type is not
// necessarily a known one. Test for membership, not for a range.
constexpr int32_t SCAN_SDT_GS1DATABAR = 131;
constexpr int32_t SCAN_SDT_GS1DATABAR_E = 132;
constexpr int32_t SCAN_SDT_ITF_CK = 133;
constexpr int32_t SCAN_SDT_GS1DATABAR_TYPE2 = 134;
constexpr int32_t SCAN_SDT_AMES = 135;
constexpr int32_t SCAN_SDT_TFMAT = 136;
constexpr int32_t SCAN_SDT_Code39_CK = 137;
constexpr int32_t SCAN_SDT_Code32 = 138;
constexpr int32_t SCAN_SDT_CodeCIP = 139;
constexpr int32_t SCAN_SDT_TRIOPTIC39 = 140;
constexpr int32_t SCAN_SDT_ISBT128 = 141;
constexpr int32_t SCAN_SDT_Code11 = 142;
constexpr int32_t SCAN_SDT_MSI = 143;
constexpr int32_t SCAN_SDT_PLESSEY = 144;
constexpr int32_t SCAN_SDT_TELEPEN = 145;
constexpr int32_t SCAN_SDT_CCA = 151;
constexpr int32_t SCAN_SDT_CCB = 152;
constexpr int32_t SCAN_SDT_CCC = 153;
constexpr int32_t SCAN_SDT_TLC39 = 154;
// The matrix and stacked codes start at 201 and the postal codes at 301.
constexpr int32_t SCAN_SDT_PDF417 = 201;
constexpr int32_t SCAN_SDT_MAXICODE = 202;
constexpr int32_t SCAN_SDT_DATAMATRIX = 203;
constexpr int32_t SCAN_SDT_QRCODE = 204;
constexpr int32_t SCAN_SDT_UQRCODE = 205;
constexpr int32_t SCAN_SDT_AZTEC = 206;
constexpr int32_t SCAN_SDT_UPDF417 = 207;
constexpr int32_t SCAN_SDT_GS1DATAMATRIX = 208;
constexpr int32_t SCAN_SDT_GS1QRCODE = 209;
constexpr int32_t SCAN_SDT_Code49 = 210;
constexpr int32_t SCAN_SDT_Code16k = 211;
constexpr int32_t SCAN_SDT_CodablockA = 212;
constexpr int32_t SCAN_SDT_CodablockF = 213;
constexpr int32_t SCAN_SDT_Codablock256 = 214;
constexpr int32_t SCAN_SDT_HANXIN = 215;
constexpr int32_t SCAN_SDT_AusPost = 301;
constexpr int32_t SCAN_SDT_CanPost = 302;
constexpr int32_t SCAN_SDT_ChinaPost = 303;
constexpr int32_t SCAN_SDT_DutchKix = 304;
constexpr int32_t SCAN_SDT_InfoMail = 305;
constexpr int32_t SCAN_SDT_JapanPost = 306;
constexpr int32_t SCAN_SDT_KoreanPost = 307;
constexpr int32_t SCAN_SDT_SwedenPost = 308;
constexpr int32_t SCAN_SDT_UkPost = 309;
constexpr int32_t SCAN_SDT_UsIntelligent = 310;
constexpr int32_t SCAN_SDT_UsPlanet = 311;
constexpr int32_t SCAN_SDT_PostNet = 312;
constexpr int32_t SCAN_SDT_OTHER = 501;
// Zero, so a type that was merely zero-initialised reads as unknown. It is listed last but is the
// lowest value, and differs from SCAN_SDT_OTHER, which is 501.
constexpr int32_t SCAN_SDT_UNKNOWN = 0;
