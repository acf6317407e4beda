// Registration of MorvantixOposSO.dll: regsvr32 machine-wide and per user, DllInstall's command
// line, and the registration sequence with an injected failure.
#include "platform/com/ModuleRegistration.h"
#include "platform/win/UniqueHandle.h"
#include "service_object/com/ModuleIds.h"
#include "service_object/com/MorvantixOposSO_i.h"
#include "service_object/com/tests/SoTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::com::testing::DeleteKeyTree;
using platform::com::testing::EqualsIgnoringCase;
using platform::com::testing::KeyExists;
using platform::com::testing::ReadString;
using platform::com::testing::RunProgram;
using namespace so_testing;

// Relative to the class root, so the same text serves under HKEY_CLASSES_ROOT with an empty base
// and under Software\Classes in either hive.
const std::wstring kClsidKey = std::wstring(L"CLSID\\") + kClsidText;

// One expected registry entry in one of three forms: a default value such as CurVer's, a named
// value such as ThreadingModel, or a bare key such as Programmable.
struct Entry {
    std::wstring key;
    const wchar_t* valueName;          // nullptr: the default value
    std::optional<std::wstring> data;  // nullopt: the key only has to exist
};

// The entries of both registry scripts, relative to the class root.
std::vector<Entry> ScriptEntries() {
    // RemoveEverything() also walks this list. A new top-level key in a script needs a row here,
    // or the clean-up will not delete it by hand.
    return {
        {std::wstring(L"AppID\\") + kAppIdText, nullptr, L"MorvantixOposSO"},
        {L"AppID\\MorvantixOposSO.DLL", L"AppID", kAppIdText},
        {L"Morvantix.OPOS.ScannerSO.1", nullptr, L"Morvantix OPOS ScannerSO"},
        {L"Morvantix.OPOS.ScannerSO.1\\CLSID", nullptr, kClsidText},
        {L"Morvantix.OPOS.ScannerSO", nullptr, L"Morvantix OPOS ScannerSO"},
        {L"Morvantix.OPOS.ScannerSO\\CLSID", nullptr, kClsidText},
        {L"Morvantix.OPOS.ScannerSO\\CurVer", nullptr, L"Morvantix.OPOS.ScannerSO.1"},
        {kClsidKey, nullptr, L"Morvantix OPOS ScannerSO"},
        {kClsidKey + L"\\ProgID", nullptr, L"Morvantix.OPOS.ScannerSO"},
        {kClsidKey + L"\\VersionIndependentProgID", nullptr, L"Morvantix.OPOS.ScannerSO"},
        {kClsidKey + L"\\Programmable", nullptr, std::nullopt},
        {kClsidKey + L"\\InprocServer32", nullptr, DllPath()},
        {kClsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {kClsidKey + L"\\TypeLib", nullptr, kLibIdText},
    };
}

// What type-library registration adds on its own.
std::vector<Entry> TypeLibEntries() {
    // Library version 1.0 and the win64 subkey below are part of the expected path, so the tests
    // need a 64-bit DLL.
    const std::wstring lib = std::wstring(L"TypeLib\\") + kLibIdText + L"\\1.0";
    return {
        {lib, nullptr, L"OPOSScannerSO 1.0 Type Library"},
        {lib + L"\\409\\win64", nullptr, DllPath()},
        {std::wstring(L"Interface\\") + kIidText, nullptr, L"IMorvantixOPOSScannerSO"},
    };
}

// The two texts are equal. The HKEY passed beside them decides between machine and user.
const std::wstring kMachineClasses = L"Software\\Classes\\";
const std::wstring kUserClasses = L"Software\\Classes\\";

void ExpectPresent(HKEY root, const std::wstring& base, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const std::wstring path = base + entry.key;
        if (!entry.data) {
            EXPECT_TRUE(KeyExists(root, path)) << "missing " << std::string(path.begin(), path.end());
            continue;
        }
        const std::optional<std::wstring> data = ReadString(root, path, entry.valueName);
        // ASSERT, because the next line dereferences data. It leaves this helper only, and the
        // calling test runs on.
        ASSERT_TRUE(data) << "missing " << std::string(path.begin(), path.end());
        // Paths and GUID texts mean the same in either case, so a difference in case is no error.
        EXPECT_TRUE(EqualsIgnoringCase(*data, *entry.data))
            << std::string(path.begin(), path.end()) << " = " << std::string(data->begin(), data->end());
    }
}

void ExpectAbsent(HKEY root, const std::wstring& base, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const std::wstring path = base + entry.key;
        // For a named value it is enough that the value is gone. For the other rows the key itself
        // must be gone, which is stricter than a missing default value.
        if (entry.valueName) {
            EXPECT_FALSE(ReadString(root, path, entry.valueName)) << std::string(path.begin(), path.end());
        } else {
            EXPECT_FALSE(KeyExists(root, path)) << "left behind " << std::string(path.begin(), path.end());
        }
    }
}

// /s keeps regsvr32 from showing message boxes, which would block the run. The path is quoted
// because it may contain spaces.
std::wstring Regsvr32(const std::wstring& switches) { return L"regsvr32.exe /s " + switches + L" \"" + DllPath() + L"\""; }

// Each test starts and ends with the server's entries removed from both hives. Writing to
// HKEY_LOCAL_MACHINE needs an elevated process.
class RegistrationTest : public testing::Test {
protected:
    static void SetUpTestSuite() { module = ::LoadLibraryW(DllPath().c_str()); }
    static void TearDownTestSuite() {
        if (module) ::FreeLibrary(module);
        // DllInstallTest is a suite of its own and goes through load and free again on this same
        // static member.
        module = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(module, nullptr);
        RemoveEverything();
    }
    void TearDown() override { RemoveEverything(); }

    static void RemoveEverything() {
        // The DLL's own unregistration goes first, per user and then machine-wide. Results are
        // ignored, since often nothing is registered. The deletions below then clear what a failed
        // test may have left.
        Install()(FALSE, L"user");
        Install()(FALSE, nullptr);
        for (const Entry& entry : ScriptEntries()) {
            // Picks the roots of the trees to delete: names without a backslash and the keys
            // directly under AppID. Morvantix.OPOS.ScannerSO is deleted whole, so its CLSID and
            // CurVer rows can be skipped.
            if (entry.key.find(L'\\') == std::wstring::npos || entry.key.rfind(L"AppID\\", 0) == 0) {
                DeleteKeyTree(HKEY_CURRENT_USER, kUserClasses + entry.key);
                DeleteKeyTree(HKEY_LOCAL_MACHINE, kMachineClasses + entry.key);
            }
        }
        // The loop passes over the class key, as its name has a backslash and does not begin with
        // AppID. It is deleted by its full name, so that the shared CLSID root stays.
        DeleteKeyTree(HKEY_CURRENT_USER, kUserClasses + kClsidKey);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kMachineClasses + kClsidKey);
    }

    using InstallFunction = HRESULT(WINAPI*)(BOOL, LPCWSTR);
    static InstallFunction Install() {
        // The detour through void (*)() avoids the warning some compilers give for a direct cast
        // between unlike function types.
        return reinterpret_cast<InstallFunction>(reinterpret_cast<void (*)()>(::GetProcAddress(module, "DllInstall")));
    }

    static HMODULE module;
};

HMODULE RegistrationTest::module = nullptr;

TEST_F(RegistrationTest, Regsvr32WritesEveryEntryAndRegsvr32URemovesThemAllButTheRoots) {
    ASSERT_EQ(RunProgram(Regsvr32(L"")), 0);
    ExpectPresent(HKEY_LOCAL_MACHINE, kMachineClasses, ScriptEntries());
    // HKEY_CLASSES_ROOT is the merged view of the machine's and the user's classes.
    ExpectPresent(HKEY_CLASSES_ROOT, L"", TypeLibEntries());

    // Registering again replaces, and leaves nothing stale under the class key.
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kMachineClasses + kClsidKey));
    {
        // The block closes this handle before the next registration has to remove the key. No
        // script writes Stale, so it disappears only if the old class key is really cleared.
        platform::win::UniqueRegKey stale;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kMachineClasses + kClsidKey + L"\\Stale").c_str(), 0,
                                    nullptr, 0, KEY_WRITE, nullptr, stale.put(), nullptr),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(RunProgram(Regsvr32(L"")), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachineClasses + kClsidKey + L"\\Stale"));

    ASSERT_EQ(RunProgram(Regsvr32(L"/u")), 0);
    ExpectAbsent(HKEY_LOCAL_MACHINE, kMachineClasses, ScriptEntries());
    ExpectAbsent(HKEY_CLASSES_ROOT, L"", TypeLibEntries());
    // These roots are shared with every other class on the machine, so unregistration has to stop
    // at its own subkeys.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));

    // Unregistering what is no longer there still succeeds.
    EXPECT_EQ(RunProgram(Regsvr32(L"/u")), 0);
}

TEST_F(RegistrationTest, Regsvr32PerUserWritesTheClassRootEntriesUnderTheCurrentUser) {
    // /n leaves out DllRegisterServer, and /i:user makes regsvr32 call DllInstall with the text
    // "user".
    ASSERT_EQ(RunProgram(Regsvr32(L"/n /i:user")), 0);
    ExpectPresent(HKEY_CURRENT_USER, kUserClasses, ScriptEntries());
    ExpectAbsent(HKEY_LOCAL_MACHINE, kMachineClasses, ScriptEntries());

    ASSERT_EQ(RunProgram(Regsvr32(L"/u /n /i:user")), 0);
    ExpectAbsent(HKEY_CURRENT_USER, kUserClasses, ScriptEntries());
}

struct CommandLineCase {
    const wchar_t* commandLine;
    bool perUser;
};

class DllInstallTest : public RegistrationTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(DllInstallTest, UserInAnyCaseRegistersPerUserAndAnythingElseMachineWide) {
    const CommandLineCase& c = GetParam();
    ASSERT_EQ(Install()(TRUE, c.commandLine), S_OK);
    // One key is enough to tell which hive was written. The regsvr32 tests above check the full
    // list.
    const std::wstring progIdKey = std::wstring(kProgId) + L"\\CLSID";
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, kUserClasses + progIdKey), c.perUser);
    // Both hives are looked at, so a registration that wrote to the two of them would fail.
    EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, kMachineClasses + progIdKey), !c.perUser);

    ASSERT_EQ(Install()(FALSE, c.commandLine), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClasses + progIdKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMachineClasses + progIdKey));
}

// "users" and "user " show that the whole text counts and not just its beginning. A null command
// line is accepted and means machine-wide.
INSTANTIATE_TEST_SUITE_P(CommandLines, DllInstallTest,
                         testing::Values(CommandLineCase{L"user", true}, CommandLineCase{L"USER", true},
                                         CommandLineCase{L"uSeR", true}, CommandLineCase{L"users", false},
                                         CommandLineCase{L"user ", false}, CommandLineCase{L"", false},
                                         CommandLineCase{nullptr, false}));

// ---- the sequence, with steps observed or made to fail ----------------------------------------------

const platform::com::ClassEntry kClasses[] = {{&CLSID_MorvantixOPOSScannerSO, nullptr, IDR_MORVANTIXOPOSSCANNERSO}};
const platform::com::ModuleDescription kDescription = {&kMorvantixOposSOAppId, IDR_MORVANTIXOPOSSO, kClasses, 1};

// Records each step with the thread locale it ran under, and fails the one it is told to.
class ObservedRegistration : public platform::com::ModuleRegistration {
public:
    ObservedRegistration(HMODULE module, bool perUser, std::string failingStep)
        : ModuleRegistration(module, kDescription, perUser), failingStep_(std::move(failingStep)) {}

    std::vector<std::string> steps;
    // Runs parallel to steps: one entry for each step, in the same order.
    std::vector<LCID> locales;

protected:
    using Mode = platform::com::RegistrarMode;
    // Like the three overrides after it, passes the real work on to the base class. A run without
    // an injected failure therefore does change the registry. Step names end in + for registering
    // and - for removing.
    HRESULT RunAppIdScript(Mode mode) override {
        return Step(mode == Mode::Register ? "appid+" : "appid-", [&] { return ModuleRegistration::RunAppIdScript(mode); });
    }
    HRESULT RunClassScript(const platform::com::ClassEntry& entry, Mode mode) override {
        return Step(mode == Mode::Register ? "class+" : "class-",
                    [&] { return ModuleRegistration::RunClassScript(entry, mode); });
    }
    HRESULT RegisterTypeLibrary() override {
        return Step("typelib+", [&] { return ModuleRegistration::RegisterTypeLibrary(); });
    }
    HRESULT UnregisterTypeLibrary() override {
        return Step("typelib-", [&] { return ModuleRegistration::UnregisterTypeLibrary(); });
    }

private:
    template <typename Base>
    HRESULT Step(const std::string& name, Base base) {
        // Recorded before the failure is decided, so the failing step is in the list too. The
        // locale is read here because the sequence sets it back once it is done.
        steps.push_back(name);
        locales.push_back(::GetThreadLocale());
        // Returns without calling the base, so the failing step itself changes nothing in the
        // registry.
        if (name == failingStep_) return TYPE_E_REGISTRYACCESS;
        return base();
    }
    std::string failingStep_;
};

TEST_F(RegistrationTest, StepsRunInOrderUnderTheSystemLocaleWhichIsThenRestored) {
    // Where the system default is not German, this makes both the switch to the system locale and
    // the later return visible.
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    ::SetThreadLocale(german);
    ObservedRegistration registration(module, false, "");
    EXPECT_EQ(registration.Register(), S_OK);
    EXPECT_EQ(registration.Unregister(), S_OK);
    // Removal is not the exact reverse of registration: the class entries go before the type
    // library, and the AppID entries come last.
    EXPECT_EQ(registration.steps,
              (std::vector<std::string>{"appid+", "class+", "typelib+", "class-", "typelib-", "appid-"}));
    for (LCID locale : registration.locales) EXPECT_EQ(locale, ::GetSystemDefaultLCID());
    EXPECT_EQ(::GetThreadLocale(), german);
}

TEST_F(RegistrationTest, AFailingPerUserInstallUnregistersAtOnceAndLeavesNoEntries) {
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    ::SetThreadLocale(german);
    // The type library step fails after both scripts have written their entries.
    ObservedRegistration registration(module, true, "typelib+");
    // The caller gets the error of the step that failed, even though the clean-up after it
    // succeeds.
    EXPECT_EQ(platform::com::InstallServer(registration, TRUE), TYPE_E_REGISTRYACCESS);
    // All three removal steps run after the failure. "typelib-" is among them although the library
    // was never registered, and it must not fail on that, or "appid-" would be skipped.
    EXPECT_EQ(registration.steps,
              (std::vector<std::string>{"appid+", "class+", "typelib+", "class-", "typelib-", "appid-"}));
    ExpectAbsent(HKEY_CURRENT_USER, kUserClasses, ScriptEntries());
    ExpectAbsent(HKEY_LOCAL_MACHINE, kMachineClasses, ScriptEntries());
    EXPECT_EQ(::GetThreadLocale(), german);
}

TEST_F(RegistrationTest, AFailingUnregistrationStepSkipsTheRest) {
    ObservedRegistration registration(module, false, "class-");
    EXPECT_EQ(registration.Unregister(), TYPE_E_REGISTRYACCESS);
    // "class-" is the first removal step, so its failure leaves nothing else to be recorded.
    EXPECT_EQ(registration.steps, (std::vector<std::string>{"class-"}));

    // Here the last step fails, so the two before it have run. Nothing is registered in this test,
    // which shows that removing missing entries does not count as a failure.
    ObservedRegistration appIdFails(module, false, "appid-");
    EXPECT_EQ(appIdFails.Unregister(), TYPE_E_REGISTRYACCESS);
    EXPECT_EQ(appIdFails.steps, (std::vector<std::string>{"class-", "typelib-", "appid-"}));
}

}  // namespace
