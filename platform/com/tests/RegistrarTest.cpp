// Runs registry scripts against the real registry (under Wine) in keys of its own.
#include "platform/com/Registrar.h"
#include "platform/win/RegistryValues.h"
#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::com {
namespace {

using platform::win::UniqueRegKey;

bool KeyExists(HKEY root, const std::wstring& path) {
    UniqueRegKey key;
    return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Returns a marker text for a missing value, so that it differs from an empty string and can be
// read in a failure message.
std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name) {
    std::wstring text;
    if (platform::win::ReadRegistryString(root, path.c_str(), name, text) != ERROR_SUCCESS) return L"<missing>";
    return text;
}

class RegistrarTest : public testing::Test {
protected:
    // The scripts below spell out the same key name, so a change here has to be made there too.
    static constexpr const wchar_t* kBase = L"Software\\MorvantixRegistrarTest";
    // Removes what an interrupted earlier run may have left, which would otherwise spoil the
    // checks for missing keys.
    void SetUp() override { TearDown(); }
    // Results are ignored because the keys are often not there. The current user's class key goes
    // first: HKEY_CLASSES_ROOT shows the user's and the machine's classes merged, with the user's
    // in front, so only then do the last two calls reach the machine's copy.
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
        ::RegDeleteKeyW(HKEY_CURRENT_USER, kBase);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Morvantix.RegistrarTest");
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\Morvantix.RegistrarTest");
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Morvantix.RegistrarTest");
        ::RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Morvantix.RegistrarTest");
    }
    // Turns a path relative to the test key into one relative to HKEY_CURRENT_USER.
    std::wstring Path(const std::wstring& rest) const { return std::wstring(kBase) + L"\\" + rest; }
};

// NoRemove marks the keys that unregistration must leave alone, first of all Software, which other
// programs share. Plain is an ordinary key, while Forced is emptied before it is written, and the
// quotes allow a space in a key name.
constexpr const char* kScript = R"(
HKCU
{
    NoRemove Software
    {
        NoRemove MorvantixRegistrarTest
        {
            Plain = s 'plain %NAME%'
            {
                Inner = s 'inner'
                val Count = d 7
            }
            ForceRemove Forced = s 'forced'
            {
                'With Space' { val Mode = s 'Apartment' }
            }
        }
    }
}
)";

TEST_F(RegistrarTest, RegistersThenUnregistersAllButNoRemoveKeys) {
    const Registrar registrar({{"NAME", "value"}}, false);
    ASSERT_EQ(registrar.RunText(kScript, RegistrarMode::Register), S_OK);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, Path(L"Plain"), nullptr), L"plain value");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, Path(L"Plain\\Inner"), nullptr), L"inner");
    // RegGetValueW reads size as the room in the buffer before it writes the data, so it must be
    // set first. RRF_RT_REG_DWORD makes the call fail for a value of another type.
    DWORD count = 0, size = sizeof count;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, Path(L"Plain").c_str(), L"Count", RRF_RT_REG_DWORD, nullptr, &count,
                             &size),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, Path(L"Forced\\With Space"), L"Mode"), L"Apartment");

    ASSERT_EQ(registrar.RunText(kScript, RegistrarMode::Unregister), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Plain")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Forced")));
    // The key is empty by now but stays, because the script marks it NoRemove.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kBase));

    // Unregistering what is not there is not an error.
    EXPECT_EQ(registrar.RunText(kScript, RegistrarMode::Unregister), S_OK);
}

TEST_F(RegistrarTest, ForceRemoveClearsOldContentAndUnregistrationSparesOthersSubkeys) {
    const Registrar registrar({{"NAME", "value"}}, false);
    ASSERT_EQ(registrar.RunText(kScript, RegistrarMode::Register), S_OK);
    // The script knows neither key: stale goes below the ForceRemove key, foreign below the
    // ordinary one.
    UniqueRegKey stale, foreign;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Path(L"Forced\\Stale").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                stale.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Path(L"Plain\\Foreign").c_str(), 0, nullptr, 0, KEY_WRITE,
                                nullptr, foreign.put(), nullptr),
              ERROR_SUCCESS);
    // Closed before the script runs again: a deleted registry key does not fully disappear while a
    // handle to it is open.
    stale.reset();
    foreign.reset();

    // Registering again deletes Forced with its content and builds it anew, which removes Stale.
    ASSERT_EQ(registrar.RunText(kScript, RegistrarMode::Register), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Forced\\Stale")));

    ASSERT_EQ(registrar.RunText(kScript, RegistrarMode::Unregister), S_OK);
    // Foreign survives, and with it its parent Plain, although the script's own Inner is removed.
    // Unregistration therefore does not delete an ordinary key's whole tree.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path(L"Plain\\Foreign")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Plain\\Inner")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Forced")));
}

TEST_F(RegistrarTest, PerUserModeWritesTheClassesRootUnderTheCurrentUser) {
    // The quotes make '{1}' a value; its braces open no block.
    const char* script = "HKCR { Morvantix.RegistrarTest = s 'x' { CLSID = s '{1}' } }";
    ASSERT_EQ(Registrar({}, true).RunText(script, RegistrarMode::Register), S_OK);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\Morvantix.RegistrarTest\\CLSID", nullptr), L"{1}");
    // Looks at HKEY_LOCAL_MACHINE directly, since the merged HKEY_CLASSES_ROOT could not tell
    // which side a key is on.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Morvantix.RegistrarTest"));
    ASSERT_EQ(Registrar({}, true).RunText(script, RegistrarMode::Unregister), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Morvantix.RegistrarTest"));

    // Comes after the per-user copy has been removed. With that copy in place, a write through
    // HKEY_CLASSES_ROOT would go to the user's key and not to the machine's.
    ASSERT_EQ(Registrar({}, false).RunText(script, RegistrarMode::Register), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Morvantix.RegistrarTest\\CLSID"));
    ASSERT_EQ(Registrar({}, false).RunText(script, RegistrarMode::Unregister), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Morvantix.RegistrarTest"));
}

TEST_F(RegistrarTest, DeleteRemovesAKeyAtRegistration) {
    const Registrar registrar({}, false);
    // Old gets a subkey, so that the deletion below has to remove a tree and not just an empty
    // key.
    ASSERT_EQ(registrar.RunText(
                  "HKCU { NoRemove Software { NoRemove MorvantixRegistrarTest { Old { Deeper = s 'x' } } } }",
                  RegistrarMode::Register),
              S_OK);
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, Path(L"Old\\Deeper")));
    // Delete takes effect while registering, so the mode is Register here too.
    ASSERT_EQ(registrar.RunText("HKCU { NoRemove Software { NoRemove MorvantixRegistrarTest { Delete Old } } }",
                                RegistrarMode::Register),
              S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Old")));
}

TEST_F(RegistrarTest, ABrokenScriptOrAMissingResourceWritesNothing) {
    const Registrar registrar({}, false);
    // Three blocks are opened and one is closed. The key names come before the mistake, so a
    // registrar that wrote while it parsed would already have created the test key.
    EXPECT_TRUE(FAILED(registrar.RunText("HKCU { NoRemove Software { MorvantixRegistrarTest { A = s 'x' }", RegistrarMode::Register)));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase));
    // The test program is expected to have no resource 999; the Win32 error arrives wrapped as an
    // HRESULT.
    EXPECT_EQ(registrar.RunResource(::GetModuleHandleW(nullptr), 999, RegistrarMode::Register),
              HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND));
}

}  // namespace
}  // namespace platform::com
