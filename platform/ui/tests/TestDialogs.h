// Resource IDs of the framework tests' dialog templates (TestDialogs.rc).
#pragma once

#define IDD_TEST_MAIN 100
#define IDD_TEST_PAGE 101
#define IDC_STEP 1000
#define IDC_OTHER 1001
#define IDC_BOX 1002
#define IDC_COMBO 1003
#define IDC_EDIT 1004
#define IDC_TAB 1005
#define IDC_PAGE_BUTTON 1010
