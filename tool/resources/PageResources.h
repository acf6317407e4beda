// Resource numbers of the service object chooser and the five property pages. Item numbers are
// per dialog (several pages reuse the same number for different buttons).
#pragma once

#define IDD_OPEN_SO 103
#define IDD_DEVICE_INFO 105
#define IDD_DEVICE_HEALTH 106
#define IDD_DEVICE_STATE 107
#define IDD_DEVICE_CAP 108
#define IDD_STATISTICS 112

// Chooser (103).
#define IDC_SO_NAME 1029

// "Device Health" (106).
#define IDC_HEALTH_LEVEL 1027
#define IDC_CHECK_HEALTH 1028
#define IDC_CHECK_HEALTH_TEXT 1029

// "Device State" (107).
#define IDC_STATE 1030
#define IDC_POWER_STATE 1031
#define IDC_RESULT_CODE 1032
#define IDC_RESULT_CODE_EXTENDED 1033
#define IDC_OPEN_RESULT 1034

// "Device Capabilities" (108).
#define IDC_CAP_POWER_REPORTING 1032
#define IDC_CAP_STATISTICS_REPORTING 1033
#define IDC_CAP_UPDATE_STATISTICS 1034
#define IDC_CAP_UPDATE_FIRMWARE 1035
#define IDC_CAP_COMPARE_FW_VERSION 1036

// "Device Information" (105).
#define IDC_DEVICE_NAME 1025
#define IDC_DEVICE_DESCRIPTION 1026
#define IDC_SERVICE_VERSION 1027
#define IDC_SERVICE_DESCRIPTION 1028
#define IDC_CONTROL_VERSION 1029
#define IDC_CONTROL_DESCRIPTION 1030

// "Statistics" (112).
#define IDC_STATISTICS_BUFFER_LABEL 1035
#define IDC_STATISTICS_BUFFER 1033
#define IDC_RETRIEVE_STATISTICS 1020
#define IDC_RESET_STATISTICS 1024
#define IDC_UPDATE_STATISTICS 1034
