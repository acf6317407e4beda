// Registration of MorvantixScannerControl.dll as "OPOS.Scanner", and its respect for an OPOS
// Scanner control object that another file has registered.
#include "control_object/MorvantixScannerControl_i.h"
#include "control_object/tests/ControlTestMain.h"
#include "platform/com/testing/ComTestSupport.h"

#include <gtest/gtest.h>

namespace control_testing {
namespace {

using platform::com::testing::DeleteKeyTree;
using platform::com::testing::EqualsIgnoringCase;
using platform::com::testing::ReadString;

const std::wstring kClassKey = L"CLSID\\{CCB90182-B81E-11D2-AB74-0040054C3719}";
const std::wstring kMachineClasses = L"Software\\Classes\\";

TEST(ControlRegistrationTest, OposScannerResolvesToOurFileInTheApartment) {
    CLSID clsid{};
    ASSERT_EQ(::CLSIDFromProgID(L"OPOS.Scanner", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_OPOSScanner));
    const auto server = ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32");
    ASSERT_TRUE(server);
    EXPECT_TRUE(EqualsIgnoringCase(*server, ControlDllPath()));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"OPOS.Scanner\\CurVer"), L"OPOS.Scanner.1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"TypeLib\\{6DFDFE26-0104-4BC6-8C96-AB44681A0157}\\1.0"),
              L"Morvantix OPOS Scanner Control 1.0 Type Library");

    // A host finds the event interface through the class information.
    ControlDriver control;
    platform::com::ComPtr<IProvideClassInfo2> info;
    ASSERT_EQ(control.Get()->QueryInterface(IID_IProvideClassInfo2, info.PutVoid()), S_OK);
    GUID events{};
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_TRUE(IsEqualGUID(events, DIID__IOPOSScannerEvents));
    platform::com::ComPtr<ITypeInfo> classInfo;
    EXPECT_EQ(info->GetClassInfo(classInfo.Put()), S_OK);
}

struct ForeignRegistration {
    const char* label;
    std::wstring key;    // under HKLM\Software\Classes
    std::wstring value;  // its default value
    DWORD type = REG_SZ;  // as which the value is written; another type cannot be read as text
    // What registering and unregistering then answer: a value that cannot be read is not known
    // to be ours, so the failure to read it is the answer.
    HRESULT registered = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    HRESULT unregistered = S_FALSE;
};

// A default value exactly as stored: its type, then its bytes.
std::wstring StoredValue(const std::wstring& key) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return L"(none)";
    std::wstring bytes((size + 1) / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_ANY | RRF_NOEXPAND, &type, bytes.data(),
                       &size) != ERROR_SUCCESS)
        return L"(unreadable)";
    return std::to_wstring(type) + L":" + bytes;
}

class ControlForeignRegistrationTest : public testing::TestWithParam<ForeignRegistration> {
protected:
    void TearDown() override {
        // Back to our own registration for the tests that follow.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kMachineClasses + L"OPOS.Scanner");
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kMachineClasses + kClassKey);
        EXPECT_EQ(CallExport(ControlDllPath(), "DllRegisterServer"), S_OK);
    }
};

TEST_P(ControlForeignRegistrationTest, IsNeitherReplacedNorRemoved) {
    const ForeignRegistration& c = GetParam();
    ASSERT_EQ(CallExport(ControlDllPath(), "DllUnregisterServer"), S_OK);
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, (kMachineClasses + c.key).c_str(), nullptr, c.type,
                                c.value.c_str(), static_cast<DWORD>((c.value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const std::wstring foreign = StoredValue(kMachineClasses + c.key);

    EXPECT_EQ(CallExport(ControlDllPath(), "DllRegisterServer"), c.registered);
    EXPECT_EQ(StoredValue(kMachineClasses + c.key), foreign);
    EXPECT_FALSE(ReadString(HKEY_LOCAL_MACHINE, kMachineClasses + L"OPOS.Scanner\\CurVer"));

    EXPECT_EQ(CallExport(ControlDllPath(), "DllUnregisterServer"), c.unregistered);
    EXPECT_EQ(StoredValue(kMachineClasses + c.key), foreign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlForeignRegistrationTest,
    testing::Values(ForeignRegistration{"ClassOfAnotherFile", kClassKey + L"\\InprocServer32",
                                        L"C:\\Program Files\\Other Vendor\\OtherScanner.ocx"},
                    // Longer than any path a fixed buffer would have held.
                    ForeignRegistration{"ClassOfAnotherFileFarDown", kClassKey + L"\\InprocServer32",
                                        L"C:\\" + std::wstring(1100, L'd') + L"\\OtherScanner.ocx"},
                    ForeignRegistration{"ProgIdOfAnotherClass", L"OPOS.Scanner\\CLSID",
                                        L"{11111111-2222-3333-4444-555555555555}"},
                    // Not text: whatever it is, it is not ours to overwrite.
                    ForeignRegistration{"ClassOfAnotherFileNotAsText", kClassKey + L"\\InprocServer32",
                                        L"C:\\Program Files\\Other Vendor\\OtherScanner.ocx", REG_BINARY,
                                        HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE),
                                        HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE)}),
    [](const testing::TestParamInfo<ForeignRegistration>& info) { return std::string(info.param.label); });

TEST(ControlRegistrationTest, DllCanUnloadNowFollowsTheControls) {
    HMODULE module = ::LoadLibraryW(ControlDllPath().c_str());
    ASSERT_NE(module, nullptr);
    auto canUnloadNow =
        reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(::GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(canUnloadNow, nullptr);
    {
        ControlDriver control;
        ASSERT_TRUE(control.Created());
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
    ::FreeLibrary(module);
}

}  // namespace
}  // namespace control_testing
