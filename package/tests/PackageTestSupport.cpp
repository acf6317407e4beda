/*
 * Drives msiexec to install and remove packages, then reads back what they left on the machine:
 * products, features, files and registry values. Installs and uninstalls go through one call that
 * starts the program and waits under a shared time-out. Registry snapshots open a key, walk its
 * subkeys recursively and turn each value into text, so a test can compare two maps taken before
 * and after a step. Nothing is cached here: each query reads the machine's current state, so its
 * answer depends on which installs ran before it.
 */
#include "package/tests/PackageTestSupport.h"

#include "platform/com/testing/ComTestSupport.h"
#include "platform/win/UniqueHandle.h"

#include <shlobj.h>

#include <fstream>
#include <iterator>

namespace package_testing {

using platform::com::testing::RunProgram;
using platform::com::testing::WinePath;
using platform::win::UniqueRegKey;

namespace {

// Generous: a cold Windows Installer under Wine on a busy machine takes seconds per package.
constexpr DWORD kMsiexecTimeoutMs = 180000;

std::wstring Expand(const wchar_t* text) {
    wchar_t expanded[MAX_PATH] = {};
    ::ExpandEnvironmentStringsW(text, expanded, MAX_PATH);
    return expanded;
}


// The type prefix keeps a REG_SZ and a REG_EXPAND_SZ with the same text different in a comparison.
std::wstring ValueText(DWORD type, const std::vector<BYTE>& data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            // The size is in bytes and may or may not include a terminator: "abc" stored in 8
            // bytes gives 4 characters, and the loop below strips the null.
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            return (type == REG_SZ ? L"sz:" : L"expand_sz:") + text;
        }
        case REG_DWORD:
            return L"dword:" + std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
        default:
            // Other types are compared by type number and length, not by content: 16 bytes of
            // REG_BINARY give "type 3, 16 bytes".
            return L"type " + std::to_wstring(type) + L", " + std::to_wstring(data.size()) + L" bytes";
    }
}

void AddKey(HKEY key, const std::wstring& prefix, RegistrySnapshot& snapshot, REGSAM view) {
    DWORD values = 0, subkeys = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
    // An entry ending in a backslash makes the creation or removal of a key without values
    // visible. A default value has the same map key, but then the count is not 0.
    if (values == 0) snapshot[prefix + L"\\"] = L"(key)";
    for (DWORD i = 0; i < values; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, size = 0;
        // The first call asks only for the type and size, to size the buffer for the second.
        if (::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
        // The spare two bytes keep the buffer from being empty when the value has no data; the
        // resize below cuts them off again.
        std::vector<BYTE> data(size + sizeof(wchar_t));
        // The first call overwrote this with the name's length without its null, which would be
        // too small a capacity for the second.
        nameLength = 16384;
        ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
        data.resize(size);
        snapshot[prefix + L"\\" + name] = ValueText(type, data);
    }
    for (DWORD i = 0; i < subkeys; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (::RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
        UniqueRegKey subkey;
        // The view flag goes into each open, so the whole walk stays in the registry view the
        // caller chose.
        if (::RegOpenKeyExW(key, name, 0, KEY_READ | view, subkey.put()) == ERROR_SUCCESS)
            AddKey(subkey.get(), prefix + L"\\" + name, snapshot, view);
    }
}

// The package the environment variable names (a Linux path), else this build's: the same tests
// then run against a package built another way, as the signed one.
std::wstring PackageOfThisBuildOr(const char* variable, const char* built) {
    // With no buffer the call returns the length including the null, or 0 when the variable is not
    // set.
    const DWORD size = ::GetEnvironmentVariableA(variable, nullptr, 0);
    if (size == 0) return WinePath(built);
    std::string path(size, '\0');
    // On success the length comes back without the null, so for "/a.msi" the string shrinks from 7
    // to 6 characters.
    path.resize(::GetEnvironmentVariableA(variable, path.data(), size));
    return WinePath(path);
}

}  // namespace

std::wstring KitPackage() { return PackageOfThisBuildOr("MORVANTIX_KIT_MSI", MORVANTIX_KIT_MSI); }
std::wstring NewerKitPackage() { return PackageOfThisBuildOr("MORVANTIX_NEWER_KIT_MSI", MORVANTIX_NEWER_KIT_MSI); }
std::wstring RebuiltKitPackage() { return PackageOfThisBuildOr("MORVANTIX_REBUILT_KIT_MSI", MORVANTIX_REBUILT_KIT_MSI); }

long Msiexec(const std::wstring& arguments) { return RunProgram(L"msiexec.exe " + arguments, kMsiexecTimeoutMs); }

long Install(const std::wstring& package, const std::wstring& properties, const std::wstring& log) {
    return Msiexec(L"/i \"" + package + L"\" /qn /l*v \"" + log + L"\" " + properties);
}

std::string ReadLog(const std::wstring& log) {
    std::ifstream file(log.c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A UTF-16 little-endian log starts with the bytes FF FE. The casts matter where char is
    // signed, since 0xFF would then compare as -1.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring wide(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
        std::string text;
        // Each UTF-16 unit outside ASCII becomes one '?', so searches for ASCII text still work.
        for (wchar_t c : wide) text += c < 0x80 ? static_cast<char>(c) : '?';
        return text;
    }
    return bytes;
}

std::vector<std::wstring> InstalledKits() {
    std::vector<std::wstring> products;
    // A product code is 38 characters with its braces, plus the null.
    wchar_t product[39];
    for (DWORD i = 0; ::MsiEnumRelatedProductsW(MORVANTIX_KIT_UPGRADE_CODE_W, 0, i, product) == ERROR_SUCCESS; ++i)
        products.emplace_back(product);
    return products;
}

std::wstring ProductVersion(const std::wstring& productCode) {
    wchar_t version[64] = {};
    DWORD size = 64;
    if (::MsiGetProductInfoW(productCode.c_str(), INSTALLPROPERTY_VERSIONSTRING, version, &size) != ERROR_SUCCESS)
        return L"<unknown>";
    return version;
}

INSTALLSTATE FeatureState(const std::wstring& productCode, const wchar_t* feature) {
    return ::MsiQueryFeatureStateW(productCode.c_str(), feature);
}

bool UninstallKits() {
    bool all = true;
    // The list is complete before the first removal, so uninstalling cannot shift the enumeration.
    // Msiexec stands left of && so that one failure does not skip the remaining products. Only
    // exit code 0 counts as success; with no kit installed the result is true.
    for (const std::wstring& product : InstalledKits()) all = Msiexec(L"/x " + product + L" /qn") == 0 && all;
    return all;
}

// Ends in a backslash, so a file name can be appended directly; LogFolder does not.
std::wstring InstallFolder() { return Expand(L"%ProgramFiles%\\Morvantix\\OPOS Kit\\"); }
std::wstring LogFolder() { return Expand(L"%ProgramData%\\Morvantix\\OPOS"); }

bool FileExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> StartMenuFolders() {
    std::vector<std::wstring> folders;
    for (int folder : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
        wchar_t path[MAX_PATH] = {};
        // A folder the shell cannot resolve is left out; the returned ones need not exist.
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path)))
            folders.push_back(std::wstring(path) + L"\\Morvantix OPOS Kit\\");
    }
    return folders;
}

// Entries start with path but not with root: the DWORD 5 named A under Software\X becomes
// "Software\X\A" -> "dword:5".
RegistrySnapshot Snapshot(HKEY root, const std::wstring& path, REGSAM view) {
    RegistrySnapshot snapshot;
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS)
        AddKey(key.get(), path, snapshot, view);
    return snapshot;
}

RegistrySnapshot Snapshot(HKEY root, const std::vector<std::wstring>& paths, REGSAM view) {
    RegistrySnapshot snapshot;
    // merge keeps the entry already present, so overlapping paths do not produce duplicates.
    for (const std::wstring& path : paths) snapshot.merge(Snapshot(root, path, view));
    return snapshot;
}

// Creates the key when it is missing. The byte count includes the null, so "abc" is written as 8
// bytes.
void WriteString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    ::RegSetKeyValueW(root, path.c_str(), name, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void WriteNumber(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
    ::RegSetKeyValueW(root, path.c_str(), name, REG_DWORD, &value, sizeof value);
}

}  // namespace package_testing
