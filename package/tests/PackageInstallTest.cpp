// The kit's package under Wine's Windows Installer, deployed as an administrator deploys it to a
// POS lane (msiexec /i ... /qn). The prefix is the test's own and new for every run; each test
// starts with no kit installed and ends by uninstalling whatever it installed. The kit's COM
// objects are only ever loaded by child processes (ScanConsole, regsvr32), so that no file of
// the package is in use when it is uninstalled.
#include "package/tests/PackageTestSupport.h"
#include "platform/com/testing/ComTestSupport.h"
#include "platform/win/UniqueHandle.h"
#include "virtual_scanner/VirtualScannerProcess.h"

#include <gtest/gtest.h>

#include <msiquery.h>

#include <map>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace package_testing;
using platform::com::testing::DeleteKeyTree;
using platform::com::testing::EqualsIgnoringCase;
using platform::com::testing::KeyExists;
using platform::com::testing::ReadString;
using platform::com::testing::RunProgram;
using virtual_scanner::VirtualScannerProcess;

const std::wstring kDevicesKey = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner";
const std::wstring kKitKey = L"SOFTWARE\\Morvantix\\OPOS Kit";
// Written by hand on a lane, never by the package.
const std::wstring kSettingsKey = L"SOFTWARE\\Morvantix\\OPOS\\Scanner";
const std::wstring kOtherVendorDevice = kDevicesKey + L"\\OtherVendorScanner";
const std::wstring kControlClass = L"CLSID\\{CCB90182-B81E-11D2-AB74-0040054C3719}";
const std::wstring kServiceObjectClass = L"CLSID\\{2E8C6A14-5707-4CB4-914F-0153DDCA0047}";
// The test's own virtual scanners (README: every test that meets virtual devices has its own).
constexpr DWORD kVendorId = 0xC6F0;

// What regsvr32 writes under HKEY_CLASSES_ROOT for each DLL (README, "Registry settings").
const std::vector<std::wstring> kServiceObjectKeys = {
    L"Morvantix.OPOS.ScannerSO",
    L"Morvantix.OPOS.ScannerSO.1",
    kServiceObjectClass,
    L"AppID\\{C721D270-0D0A-419F-A0FE-99D858F4E801}",
    L"AppID\\MorvantixOposSO.DLL",
    L"TypeLib\\{52B1019D-C118-4290-AE7A-EAA44CD7329A}",
    L"Interface\\{3BD9AE27-E5B7-4CF2-8B12-679AA808EC09}",
};
const std::vector<std::wstring> kControlKeys = {
    L"OPOS.Scanner",
    L"OPOS.Scanner.1",
    kControlClass,
    L"TypeLib\\{6DFDFE26-0104-4BC6-8C96-AB44681A0157}",
    L"Interface\\{91DCFC4C-A5B6-4038-BDA2-5AFC84402400}",
    L"Interface\\{B066B021-1346-4263-8AB5-1B5B5F8C911A}",
    L"Interface\\{674F2BFA-C0CA-444E-8EDB-67A88BC4FEB9}",
};

std::vector<std::wstring> Joined(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Everything of the kit's in the registry, and the neighbours the package must leave alone.
RegistrySnapshot MachineState() {
    RegistrySnapshot state = Snapshot(HKEY_CLASSES_ROOT, Joined(kServiceObjectKeys, kControlKeys));
    state.merge(Snapshot(HKEY_LOCAL_MACHINE, {kDevicesKey, L"SOFTWARE\\Morvantix"}));
    return state;
}

std::wstring Installed(const wchar_t* file) { return InstallFolder() + file; }

std::string Utf8(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// The next line of a child's output that starts with prefix; every line read on the way is
// added to *seen, for the failure message.
std::optional<std::string> WaitForLine(VirtualScannerProcess& child, const std::string& prefix, std::string* seen,
                                       DWORD timeoutMs = 30000) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return std::nullopt;
        std::optional<std::string> line = child.NextLine(static_cast<DWORD>(deadline - now));
        if (!line) return std::nullopt;
        *seen += *line + "\n";
        if (line->rfind(prefix, 0) == 0) return line;
    }
}

// ScanConsole.exe from the installed folder opens the device name through OPOS.Scanner: our
// control object, created by ProgID, creates the service object by the ProgID the device name
// gives and calls its OpenService. Returns ScanConsole's "service object:" line, or what it
// said instead.
std::string OpenThroughInstalledScanConsole(const std::wstring& deviceName) {
    std::string why;
    auto console = VirtualScannerProcess::Launch(Installed(L"ScanConsole.exe"), {deviceName}, &why);
    if (!console) return "ScanConsole did not start: " + why;
    std::string seen;
    std::optional<std::string> opened = WaitForLine(*console, "service object: ", &seen);
    // Nothing scans here: the claim fails or waits for its time-out, and the end of input ends it.
    console->CloseInput();
    console->WaitForExit(30000);
    return opened ? *opened : "no \"service object\" line; ScanConsole said:\n" + seen;
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InstalledKits().empty()) << "a kit is installed before the test begins";
        // What others wrote: another vendor's device name and the kit's settings, by hand.
        WriteString(HKEY_LOCAL_MACHINE, kOtherVendorDevice, nullptr, L"OtherVendor.ScannerSO");
        WriteString(HKEY_LOCAL_MACHINE, kOtherVendorDevice, L"SerialNumber", L"OV-0001");
        WriteString(HKEY_LOCAL_MACHINE, kSettingsKey, L"HidBackend", L"virtual");
        WriteNumber(HKEY_LOCAL_MACHINE, kSettingsKey, L"VendorId", kVendorId);
        othersBefore_ = OthersState();
    }

    void TearDown() override {
        EXPECT_TRUE(UninstallKits());
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kOtherVendorDevice);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvantix\\OPOS");
    }

    static RegistrySnapshot OthersState() {
        return Snapshot(HKEY_LOCAL_MACHINE, {kOtherVendorDevice, kSettingsKey});
    }

    // The installer's log of one step of this test, kept in the test's build folder.
    static std::wstring LogFile(const wchar_t* step) {
        wchar_t folder[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, folder);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::wstring name;
        for (const char* c = test->name(); *c; ++c) name += *c == '/' ? L'-' : static_cast<wchar_t>(*c);
        return std::wstring(folder) + L"\\" + name + L"-" + step + L".log";
    }

    static void ExpectControlObjectInstalled() {
        ExpectServer(kControlClass, L"MorvantixScannerControl.dll");
    }

    static void ExpectServer(const std::wstring& classKey, const wchar_t* dll) {
        EXPECT_TRUE(FileExists(Installed(dll))) << Utf8(dll);
        const auto server = ReadString(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32");
        EXPECT_TRUE(server && EqualsIgnoringCase(*server, Installed(dll))) << Utf8(server.value_or(L"<none>"));
    }

    // The kit as a silent install leaves it, with this device name.
    static void ExpectKitInstalled(const std::wstring& deviceName) {
        for (const wchar_t* file : {L"ScanConsole.exe", L"README.txt"}) EXPECT_TRUE(FileExists(Installed(file))) << Utf8(file);
        if (MORVANTIX_KIT_HAS_SCANVETTA) {
            EXPECT_TRUE(FileExists(Installed(L"Scanvetta.exe")));
            EXPECT_TRUE(FileExists(Installed(L"ScanvettaCheck.exe"))) << "installed beside Scanvetta";
            bool shortcut = false;
            for (const std::wstring& folder : StartMenuFolders()) shortcut = shortcut || FileExists(folder + L"Scanvetta.lnk");
            EXPECT_TRUE(shortcut) << "no Start menu shortcut to Scanvetta";
        }
        ExpectServer(kServiceObjectClass, L"MorvantixOposSO.dll");
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kDevicesKey + L"\\" + deviceName).value_or(L"<none>"),
                  L"Morvantix.OPOS.ScannerSO");
        EXPECT_TRUE(FolderExists(LogFolder())) << "the package makes the log's folder";
        const std::string opened = OpenThroughInstalledScanConsole(deviceName);
        EXPECT_EQ(opened.rfind("service object: Morvantix", 0), 0u) << opened;
    }

    // Nothing the package wrote is left; what others wrote is untouched.
    void ExpectNothingOfTheKitLeft() {
        EXPECT_TRUE(InstalledKits().empty());
        EXPECT_FALSE(FolderExists(InstallFolder()));
        EXPECT_FALSE(FolderExists(LogFolder())) << "an empty log folder goes with the kit";
        EXPECT_FALSE(FolderExists(LogFolder().substr(0, LogFolder().rfind(L'\\')))) << "and so does its parent";
        for (const std::wstring& folder : StartMenuFolders()) EXPECT_FALSE(FolderExists(folder)) << Utf8(folder);
        EXPECT_EQ(Snapshot(HKEY_CLASSES_ROOT, Joined(kServiceObjectKeys, kControlKeys)), RegistrySnapshot{});
        EXPECT_EQ(Snapshot(HKEY_CLASSES_ROOT, Joined(kServiceObjectKeys, kControlKeys), KEY_WOW64_32KEY), RegistrySnapshot{});
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKitKey));
        RegistrySnapshot devices = Snapshot(HKEY_LOCAL_MACHINE, kDevicesKey);
        devices.erase(kDevicesKey + L"\\");  // the devices key itself, without values
        EXPECT_EQ(devices, Snapshot(HKEY_LOCAL_MACHINE, kOtherVendorDevice)) << "only the other vendor's device is left";
        EXPECT_EQ(OthersState(), othersBefore_);
    }

    RegistrySnapshot othersBefore_;
};

TEST_F(PackageTest, SilentInstallPutsTheKitInPlace) {
    ASSERT_EQ(Install(KitPackage(), L"", LogFile(L"install")), 0);

    ASSERT_EQ(InstalledKits().size(), 1u);
    EXPECT_EQ(ProductVersion(InstalledKits()[0]), L"" MORVANTIX_KIT_VERSION);
    ExpectKitInstalled(L"MorvantixScanner");
    ExpectControlObjectInstalled();
    EXPECT_FALSE(FileExists(Installed(L"MorvantixVirtualScanner.exe"))) << "the test tools are off by default";
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kKitKey, L"DeviceName").value_or(L"<none>"), L"MorvantixScanner");
}

TEST_F(PackageTest, RegistersBothDllsExactlyAsRegsvr32Does) {
    ASSERT_EQ(Install(KitPackage(), L"", LogFile(L"install")), 0);
    const RegistrySnapshot byPackage = Snapshot(HKEY_CLASSES_ROOT, Joined(kServiceObjectKeys, kControlKeys));
    ASSERT_FALSE(byPackage.empty());

    const std::vector<std::wstring> dlls = {Installed(L"MorvantixOposSO.dll"), Installed(L"MorvantixScannerControl.dll")};
    for (const std::wstring& dll : dlls) ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u \"" + dll + L"\""), 0);
    ASSERT_EQ(Snapshot(HKEY_CLASSES_ROOT, Joined(kServiceObjectKeys, kControlKeys)), RegistrySnapshot{})
        << "regsvr32 /u leaves entries: the comparison below would not be whole";
    for (const std::wstring& dll : dlls) ASSERT_EQ(RunProgram(L"regsvr32.exe /s \"" + dll + L"\""), 0);

    EXPECT_EQ(Snapshot(HKEY_CLASSES_ROOT, Joined(kServiceObjectKeys, kControlKeys)), byPackage);
}

TEST_F(PackageTest, SilentUninstallLeavesOnlyWhatOthersWrote) {
    ASSERT_EQ(Install(KitPackage(), L"DEVICENAME=Lane7 ADDLOCAL=ALL", LogFile(L"install")), 0);
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kDevicesKey + L"\\Lane7"));

    ASSERT_EQ(Msiexec(L"/x \"" + KitPackage() + L"\" /qn /l*v \"" + LogFile(L"uninstall") + L"\""), 0);

    ExpectNothingOfTheKitLeft();
}

// What the package writes for SERIALNUMBER and DEVICEPATH under its device name.
std::wstring DeviceSetting(const std::wstring& deviceName, const wchar_t* value) {
    return ReadString(HKEY_LOCAL_MACHINE, kDevicesKey + L"\\" + deviceName, value).value_or(L"<none>");
}

const std::wstring kCounterPath = L"\\\\?\\hid#vid_1a2b&pid_0001#7&1c0d";

// A lane with two identical scanners: the package installs the first device name with the
// serial number and device path of its scanner, the installed add-device script a second beside
// it. A repair writes the package's settings again; the uninstall takes the package's device
// name and leaves the one the script added (its administrator removes it with remove-device.cmd
// first).
TEST_F(PackageTest, ASecondDeviceNameGoesBesideThePackagesWithItsOwnSerialNumber) {
    const std::wstring counter = kDevicesKey + L"\\Counter";
    const std::wstring handheld = kDevicesKey + L"\\Handheld";
    struct RemoveAtEnd {
        const std::wstring& key;
        ~RemoveAtEnd() {
            DeleteKeyTree(HKEY_LOCAL_MACHINE, key.c_str());
            // add-device.cmd writes the name into the 32-bit view as well.
            platform::win::UniqueRegKey devices32;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                                devices32.put()) == ERROR_SUCCESS)
                ::RegDeleteTreeW(devices32.get(), key.substr(kDevicesKey.size() + 1).c_str());
        }
    } removeHandheld{handheld};
    ASSERT_EQ(Install(KitPackage(), L"DEVICENAME=Counter SERIALNUMBER=SN-0001 DEVICEPATH=" + kCounterPath,
                      LogFile(L"install")),
              0);
    EXPECT_EQ(DeviceSetting(L"Counter", L"SerialNumber"), L"SN-0001");
    EXPECT_EQ(DeviceSetting(L"Counter", L"DevicePath"), kCounterPath);

    const std::wstring path = L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a";
    // cmd drops the first and the last quote of what follows /c: the whole command is quoted once more.
    ASSERT_EQ(RunProgram(L"cmd.exe /c \"\"" + Installed(L"install\\add-device.cmd") + L"\" Handheld SN-0002 \"" +
                         path + L"\"\""),
              0);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, handheld).value_or(L"<none>"), L"Morvantix.OPOS.ScannerSO");
    EXPECT_EQ(DeviceSetting(L"Handheld", L"SerialNumber"), L"SN-0002");
    EXPECT_EQ(DeviceSetting(L"Handheld", L"DevicePath"), path);
    EXPECT_EQ(DeviceSetting(L"Counter", L"SerialNumber"), L"SN-0001");

    // A repair writes the package's device name again as it was installed, settings included.
    {
        platform::win::UniqueRegKey key;
        ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, counter.c_str(), 0, KEY_SET_VALUE, key.put()),
                  ERROR_SUCCESS);
        for (const wchar_t* value : {L"SerialNumber", L"DevicePath"}) {
            ASSERT_EQ(::RegDeleteValueW(key.get(), value), ERROR_SUCCESS) << Utf8(value);
        }
    }
    ASSERT_EQ(Install(KitPackage(), L"REINSTALL=ALL REINSTALLMODE=vamus", LogFile(L"repair")), 0);
    EXPECT_EQ(DeviceSetting(L"Counter", L"SerialNumber"), L"SN-0001");
    EXPECT_EQ(DeviceSetting(L"Counter", L"DevicePath"), kCounterPath);

    ASSERT_EQ(Msiexec(L"/x \"" + KitPackage() + L"\" /qn /l*v \"" + LogFile(L"uninstall") + L"\""), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, counter));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, handheld)) << "a device name the script added stays";
}

TEST_F(PackageTest, TestToolsLetTheInstalledScanConsoleReceiveALabel) {
    ASSERT_EQ(Install(KitPackage(), L"ADDLOCAL=ALL", LogFile(L"install")), 0);
    ASSERT_TRUE(FileExists(Installed(L"MorvantixVirtualScanner.exe")));

    std::string why;
    auto scanner = VirtualScannerProcess::Start({L"--vid", L"C6F0"}, &why, 30000, Installed(L"MorvantixVirtualScanner.exe"));
    ASSERT_TRUE(scanner) << why;
    auto console = VirtualScannerProcess::Launch(Installed(L"ScanConsole.exe"), {L"MorvantixScanner"}, &why);
    ASSERT_TRUE(console) << why;
    std::string seen;
    ASSERT_TRUE(WaitForLine(*console, "ready", &seen)) << seen;

    ASSERT_EQ(scanner->Command("scan 1044006381146221"), "ok");
    const std::optional<std::string> data = WaitForLine(*console, "data: ", &seen);
    ASSERT_TRUE(data) << seen;
    EXPECT_NE(data->find("label: 4006381146221"), std::string::npos) << *data;

    console->CloseInput();
    EXPECT_EQ(console->WaitForExit(30000), std::optional<DWORD>(0));
}

// ---- upgrades ------------------------------------------------------------------------------------

struct Upgrade {
    const char* name;
    std::wstring (*package)();
    std::wstring version;  // of the product installed afterwards
};

void PrintTo(const Upgrade& c, std::ostream* out) { *out << c.name; }

class UpgradeTest : public PackageTest, public ::testing::WithParamInterface<Upgrade> {};

TEST_P(UpgradeTest, ReplacesTheInstalledKitInPlaceKeepingTheDeviceNameAndItsSettings) {
    ASSERT_EQ(Install(KitPackage(), L"DEVICENAME=Lane7 SERIALNUMBER=SN-0007 DEVICEPATH=" + kCounterPath + L" ADDLOCAL=ALL",
                      LogFile(L"install-older")),
              0);
    const std::vector<std::wstring> older = InstalledKits();
    ASSERT_EQ(older.size(), 1u);

    ASSERT_EQ(Install(GetParam().package(), L"", LogFile(L"install-newer")), 0);

    const std::vector<std::wstring> kits = InstalledKits();
    ASSERT_EQ(kits.size(), 1u);
    EXPECT_NE(kits[0], older[0]);
    EXPECT_EQ(ProductVersion(kits[0]), GetParam().version);
    ExpectKitInstalled(L"Lane7");
    EXPECT_EQ(DeviceSetting(L"Lane7", L"SerialNumber"), L"SN-0007") << "upgraded without the property";
    EXPECT_EQ(DeviceSetting(L"Lane7", L"DevicePath"), kCounterPath) << "upgraded without the property";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kDevicesKey + L"\\MorvantixScanner"));
    // The older kit's control object is ours, not another file's: the upgrade keeps it.
    ExpectControlObjectInstalled();
    EXPECT_EQ(FeatureState(kits[0], L"ControlObject"), INSTALLSTATE_LOCAL);

    ASSERT_TRUE(UninstallKits());
    ExpectNothingOfTheKitLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Package, UpgradeTest,
    ::testing::Values(Upgrade{"NewerVersion", NewerKitPackage, L"" MORVANTIX_NEWER_KIT_VERSION},
                      Upgrade{"SameVersionBuiltAgain", RebuiltKitPackage, L"" MORVANTIX_KIT_VERSION}),
    [](const ::testing::TestParamInfo<Upgrade>& info) { return std::string(info.param.name); });

// ---- another vendor's OPOS.Scanner ---------------------------------------------------------------

struct RegistryEntry {
    std::wstring key;  // under HKEY_CLASSES_ROOT
    std::wstring value;  // the default value
};

struct OtherOposScanner {
    const char* name;
    std::vector<RegistryEntry> entries;
};

void PrintTo(const OtherOposScanner& c, std::ostream* out) { *out << c.name; }

class AnotherOposScannerTest : public PackageTest, public ::testing::WithParamInterface<OtherOposScanner> {
protected:
    static std::vector<std::wstring> KeysOf(const OtherOposScanner& other) {
        std::vector<std::wstring> keys = kControlKeys;
        for (const RegistryEntry& entry : other.entries) keys.push_back(entry.key);
        return keys;
    }
    void SetUp() override {
        PackageTest::SetUp();
        for (const RegistryEntry& entry : GetParam().entries) WriteString(HKEY_CLASSES_ROOT, entry.key, nullptr, entry.value);
    }
    void TearDown() override {
        PackageTest::TearDown();
        for (const RegistryEntry& entry : GetParam().entries) DeleteKeyTree(HKEY_CLASSES_ROOT, entry.key);
        for (const std::wstring& key : kControlKeys) DeleteKeyTree(HKEY_CLASSES_ROOT, key);
    }
};

TEST_P(AnotherOposScannerTest, IsLeftAloneAndOurControlObjectSkipped) {
    const RegistrySnapshot before = Snapshot(HKEY_CLASSES_ROOT, KeysOf(GetParam()));

    ASSERT_EQ(Install(KitPackage(), L"", LogFile(L"install")), 0);
    const std::vector<std::wstring> kits = InstalledKits();
    ASSERT_EQ(kits.size(), 1u);
    EXPECT_NE(FeatureState(kits[0], L"ControlObject"), INSTALLSTATE_LOCAL);
    EXPECT_FALSE(FileExists(Installed(L"MorvantixScannerControl.dll")));
    EXPECT_TRUE(FileExists(Installed(L"MorvantixOposSO.dll")));
    EXPECT_EQ(Snapshot(HKEY_CLASSES_ROOT, KeysOf(GetParam())), before);

    ASSERT_EQ(Msiexec(L"/x \"" + KitPackage() + L"\" /qn /l*v \"" + LogFile(L"uninstall") + L"\""), 0);
    EXPECT_EQ(Snapshot(HKEY_CLASSES_ROOT, KeysOf(GetParam())), before);
}

const std::wstring kOtherClass = L"CLSID\\{5D1E0C4B-7A39-4F8E-9B62-0C3A8E7F1D24}";

INSTANTIATE_TEST_SUITE_P(
    Package, AnotherOposScannerTest,
    ::testing::Values(
        OtherOposScanner{"InProcessServerOfAnotherFile",
                         {{L"OPOS.Scanner", L"OPOS Scanner Control (another vendor)"},
                          {L"OPOS.Scanner\\CLSID", L"{CCB90182-B81E-11D2-AB74-0040054C3719}"},
                          {kControlClass + L"\\InprocServer32", L"C:\\Program Files\\Other Vendor\\OtherScanner.ocx"}}},
        OtherOposScanner{"LocalServer",
                         {{L"OPOS.Scanner\\CLSID", L"{CCB90182-B81E-11D2-AB74-0040054C3719}"},
                          {kControlClass + L"\\LocalServer32", L"C:\\Program Files\\Other Vendor\\OPOS\\OposScanner.exe"}}},
        OtherOposScanner{"ProgIdOfAnotherClass",
                         {{L"OPOS.Scanner\\CLSID", L"{5D1E0C4B-7A39-4F8E-9B62-0C3A8E7F1D24}"},
                          {kOtherClass + L"\\InprocServer32", L"C:\\Program Files\\Other Vendor\\OPOS\\Scanner.dll"}}}),
    [](const ::testing::TestParamInfo<OtherOposScanner>& info) { return std::string(info.param.name); });

// ---- the log folder's parent ---------------------------------------------------------------------

struct MsiHandleTraits {
    using pointer = MSIHANDLE;
    static pointer invalid() noexcept { return 0; }
    static void close(pointer h) noexcept { ::MsiCloseHandle(h); }
};
using UniqueMsiHandle = platform::win::UniqueHandle<MsiHandleTraits>;

// Wine's Windows Installer applies no access lists (MsiLockPermissionsEx), so the package's own
// rows say what Windows does: %ProgramData%\Morvantix gets the log folder's access list, so that a
// standard user who made it first cannot replace the log folder inside it.
TEST(PackageTables, TheLogFoldersParentGetsTheLogFoldersAccessList) {
    UniqueMsiHandle database;
    ASSERT_EQ(::MsiOpenDatabaseW(KitPackage().c_str(), reinterpret_cast<LPCWSTR>(MSIDBOPEN_READONLY), database.put()), 0u);
    UniqueMsiHandle view;
    ASSERT_EQ(::MsiDatabaseOpenViewW(database.get(),
                                     L"SELECT `LockObject`, `SDDL` FROM `MsiLockPermissionsEx` WHERE `Table` = 'CreateFolder'",
                                     view.put()),
              0u);
    ASSERT_EQ(::MsiViewExecute(view.get(), 0), 0u);
    std::map<std::wstring, std::wstring> sddlOf;
    for (UniqueMsiHandle record; ::MsiViewFetch(view.get(), record.put()) == ERROR_SUCCESS;) {
        std::wstring fields[2];
        for (unsigned field = 0; field < 2; ++field) {
            wchar_t text[1024] = {};
            DWORD size = 1024;
            ::MsiRecordGetStringW(record.get(), field + 1, text, &size);
            fields[field] = text;
        }
        sddlOf[fields[0]] = fields[1];
    }
    ASSERT_EQ(sddlOf.count(L"LOGFOLDER"), 1u);
    EXPECT_EQ(sddlOf[L"LOGFOLDER"].rfind(L"O:BAG:SYD:P", 0), 0u) << Utf8(sddlOf[L"LOGFOLDER"]);
    EXPECT_EQ(sddlOf[L"MorvantixDataFolder"], sddlOf[L"LOGFOLDER"]);
}

// ---- refused device names -------------------------------------------------------------------------

struct RefusedName {
    const char* name;
    std::wstring properties;
    std::string logText;  // what the installer's log must say
    bool overInstalledKit;  // refused by the newer package, over an installed kit
};

void PrintTo(const RefusedName& c, std::ostream* out) { *out << c.name; }

class RefusedDeviceNameTest : public PackageTest, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(RefusedDeviceNameTest, FailsTheInstallWithAClearMessageAndChangesNothing) {
    const RefusedName& c = GetParam();
    if (c.overInstalledKit) {
        ASSERT_EQ(Install(KitPackage(), L"DEVICENAME=Lane7", LogFile(L"install-older")), 0);
    }
    const RegistrySnapshot before = MachineState();
    const std::vector<std::wstring> kitsBefore = InstalledKits();
    const bool folderBefore = FolderExists(InstallFolder());

    const std::wstring log = LogFile(L"refused");
    EXPECT_EQ(Install(c.overInstalledKit ? NewerKitPackage() : KitPackage(), c.properties, log), 1603);

    EXPECT_NE(ReadLog(log).find(c.logText), std::string::npos) << "the log does not say \"" << c.logText << "\"";
    EXPECT_EQ(MachineState(), before);
    EXPECT_EQ(InstalledKits(), kitsBefore);
    EXPECT_EQ(FolderExists(InstallFolder()), folderBefore);
    if (c.overInstalledKit) {
        ExpectKitInstalled(L"Lane7");
        // The kit installed under its own name goes, and takes nothing of anyone else's with it.
        ASSERT_EQ(Msiexec(L"/x \"" + KitPackage() + L"\" /qn /l*v \"" + LogFile(L"uninstall") + L"\""), 0);
        ExpectNothingOfTheKitLeft();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Package, RefusedDeviceNameTest,
    ::testing::Values(
        RefusedName{"Empty", L"DEVICENAME=\"\"", "DEVICENAME is empty. Give the OPOS device name to install", false},
        RefusedName{"Backslash", L"DEVICENAME=Lane\\7",
                    "DEVICENAME \"Lane\\7\" contains a backslash, which would make it a path of several registry keys",
                    false},
        RefusedName{"LeadingBackslashOnUpgrade", L"DEVICENAME=\\Lane7", "DEVICENAME \"\\Lane7\" contains a backslash",
                    true},
        RefusedName{"SerialNumberWithANumberSign", L"SERIALNUMBER=#12", "SERIALNUMBER \"#12\" begins with #", false},
        RefusedName{"AnotherVendorsDeviceName", L"DEVICENAME=OtherVendorScanner",
                    "DEVICENAME \"OtherVendorScanner\" is the device name of another service object, "
                    "OtherVendor.ScannerSO; installing it would point that device name at ours",
                    false},
        RefusedName{"AnotherVendorsDeviceNameOnUpgrade", L"DEVICENAME=othervendorscanner",
                    "DEVICENAME \"othervendorscanner\" is the device name of another service object", true}),
    [](const ::testing::TestParamInfo<RefusedName>& info) { return std::string(info.param.name); });

}  // namespace
