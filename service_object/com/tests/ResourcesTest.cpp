// What MorvantixOposSO.dll carries besides its code: the five exports, the registry scripts,
// the type library, the project name, the version block and the manifest.
#include "service_object/com/ModuleIds.h"
#include "service_object/com/tests/SoTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// The DLL is loaded once for the whole suite, and the tests share the one handle in `module`; none
// of them may free it, because the views that Resource() returns point into it.
class ResourcesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { module = ::LoadLibraryExW(so_testing::DllPath().c_str(), nullptr, 0); }
    static void TearDownTestSuite() { ::FreeLibrary(module); }

    // Gives a view straight into the loaded DLL, without a copy, so it is valid only until
    // TearDownTestSuite. A resource that is absent gives an empty view, in which every search ends
    // in npos.
    static std::string_view Resource(const wchar_t* type, const wchar_t* name) {
        HRSRC found = ::FindResourceW(module, name, type);
        if (!found) return {};
        const void* data = ::LockResource(::LoadResource(module, found));
        // Resource data has no terminating null to rely on, so the length has to come from
        // SizeofResource.
        return std::string_view(static_cast<const char*>(data), ::SizeofResource(module, found));
    }

    // Reads the file on disk rather than the loaded module. Failures come back as bracketed texts,
    // so a failed comparison shows whether the whole block or one string was missing.
    static std::wstring VersionString(const wchar_t* name) {
        const std::wstring path = so_testing::DllPath();
        DWORD ignored = 0;
        std::vector<char> block(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
        if (block.empty() || !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
            return L"<no version block>";
        wchar_t* value = nullptr;
        UINT length = 0;
        // Only the block of this one language and code page is searched; a string stored under
        // another pair counts as missing.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        if (!::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return L"<missing>";
        // `value` points into `block`; the conversion to std::wstring copies the text before the
        // block is destroyed.
        return value;
    }

    static HMODULE module;
};

HMODULE ResourcesTest::module = nullptr;

TEST_F(ResourcesTest, TheFiveExportsAreThere) {
    ASSERT_NE(module, nullptr);
    for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                             "DllInstall"})
        EXPECT_NE(::GetProcAddress(module, name), nullptr) << name;
}

TEST_F(ResourcesTest, ScriptsTypeLibraryAndProjectName) {
    // The search compares single bytes and includes the percent signs, so the script must be
    // stored as 8-bit text with its placeholder still unreplaced.
    EXPECT_NE(Resource(L"REGISTRY", MAKEINTRESOURCEW(IDR_MORVANTIXOPOSSO)).find("%APPID%"), std::string_view::npos);
    EXPECT_NE(Resource(L"REGISTRY", MAKEINTRESOURCEW(IDR_MORVANTIXOPOSSCANNERSO)).find("%MODULE%"),
              std::string_view::npos);
    EXPECT_FALSE(Resource(L"TYPELIB", MAKEINTRESOURCEW(1)).empty());
    wchar_t name[64] = {};
    ASSERT_GT(::LoadStringW(module, IDS_PROJNAME, name, 64), 0);
    EXPECT_STREQ(name, L"MorvantixOposSO");
}

TEST_F(ResourcesTest, VersionBlock) {
    EXPECT_EQ(VersionString(L"FileVersion"), L"1.14.2");
    EXPECT_EQ(VersionString(L"ProductVersion"), L"1.14.2");
    EXPECT_EQ(VersionString(L"FileDescription"), L"Morvantix OPOS Service Object");
    EXPECT_EQ(VersionString(L"ProductName"), L"Morvantix OPOS Kit");
    EXPECT_EQ(VersionString(L"InternalName"), L"MorvantixOposSO.dll");
    EXPECT_EQ(VersionString(L"OriginalFilename"), L"MorvantixOposSO.dll");
}

TEST_F(ResourcesTest, TheManifestAsksForNoElevationAndNoSideBySideAssembly) {
    const std::string_view manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(2));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string_view::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string_view::npos);
    // An empty view would pass this check too; it is the two checks above that fail when there is
    // no manifest.
    EXPECT_EQ(manifest.find("dependency"), std::string_view::npos);
}

}  // namespace
