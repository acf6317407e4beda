/*
 * Splits a command into words, settles which file the first word means, and returns the words with
 * that file's full path in front, or a one-line reason. A name with a folder is tested directly,
 * while a bare name goes to SearchPathW with a folder list built here. The batch file test comes
 * last, on the path found, so it judges the file that would really be started.
 */
#include "tool/check/HelperProgram.h"

#include "tool/check/CommandLine.h"

#include <windows.h>

#include <cwctype>

namespace tool::check {
namespace {

// The colon counts as well: C:x.exe names a drive and so is not a bare name.
bool HasFolder(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

bool IsAbsolute(const std::wstring& path) {
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.rfind(L"\\\\", 0) == 0;
}

// Lower-cased and with its dot, so SCAN.EXE gives .exe. A dot before the last separator belongs to
// a folder: .\tools.d\scan has no extension.
std::wstring Extension(const std::wstring& path) {
    const size_t name = path.find_last_of(L"\\/:");
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return {};
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A system call that fills a buffer of MAX_PATH or more: its text, or empty.
template <class Fill>
std::wstring Filled(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        // Zero means failure or an empty value; callers treat both as nothing found.
        if (length == 0) return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        // A call that finds the buffer too small can return the size it needs: for 300, the next
        // attempt offers 301 characters.
        text.resize(static_cast<size_t>(length) + 1);
    }
    return {};
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t end = path.find_last_of(L"\\/");
    return end == std::wstring::npos ? std::wstring() : path.substr(0, end);
}

// The folders a bare name is looked for in, separated by ";" for SearchPathW.
std::wstring SearchFolders() {
    std::wstring folders = FolderOf(Filled([](wchar_t* b, DWORD n) { return ::GetModuleFileNameW(nullptr, b, n); }));
    auto add = [&folders](const std::wstring& folder) {
        if (folder.empty() || !IsAbsolute(folder)) return;  // a relative PATH entry means the current directory
        if (!folders.empty()) folders += L';';
        folders += folder;
    };
    add(Filled([](wchar_t* b, DWORD n) { return ::GetSystemDirectoryW(b, n); }));
    add(Filled([](wchar_t* b, DWORD n) { return ::GetWindowsDirectoryW(b, n); }));
    const std::wstring path = Filled([](wchar_t* b, DWORD n) { return ::GetEnvironmentVariableW(L"PATH", b, n); });
    // The <= lets an empty PATH through once, with an empty folder that add drops. For A;B begin
    // takes the values 0, 2 and 4, and 4 ends the loop.
    for (size_t begin = 0; begin <= path.size();) {
        size_t end = path.find(L';', begin);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(begin, end - begin);
        // The quotes must go before add sees the entry, since with them IsAbsolute would find no
        // drive colon in second place.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        add(folder);
        begin = end + 1;
    }
    return folders;
}

}  // namespace

std::variant<std::vector<std::wstring>, std::wstring> FindHelperProgram(const wchar_t* option,
                                                                         const std::wstring& command) {
    std::vector<std::wstring> words = SplitCommand(command);
    if (words.empty()) return std::wstring(option) + L": the command is empty";
    // A reference into words, so words[0] may be replaced only after the last use of name.
    const std::wstring& name = words[0];
    const std::wstring withExe = Extension(name).empty() ? name + L".exe" : name;

    std::wstring found;
    if (HasFolder(name)) {
        // The name as written wins over the one with .exe added. Where it already has an extension
        // the two are equal.
        for (const std::wstring& candidate : {name, withExe}) {
            if (!IsFile(candidate)) continue;
            found = Filled([&](wchar_t* b, DWORD n) { return ::GetFullPathNameW(candidate.c_str(), n, b, nullptr); });
            break;
        }
        if (found.empty()) return std::wstring(option) + L": the program " + name + L" does not exist";
    } else {
        const std::wstring folders = SearchFolders();
        found = Filled([&](wchar_t* b, DWORD n) {
            return ::SearchPathW(folders.c_str(), name.c_str(), L".exe", n, b, nullptr);
        });
        if (found.empty()) {
            // Only chooses the wording of the failure; a file found this way is never returned.
            const bool here = IsFile(name) || IsFile(withExe);
            return std::wstring(option) + L": the program " + name +
                   (here ? L" is only in the current directory, which is not searched: give its path (.\\" + name + L")"
                         : L" is not in ScanvettaCheck's folder, the system folders or PATH");
        }
    }
    const std::wstring extension = Extension(found);
    if (extension == L".cmd" || extension == L".bat") {
        return std::wstring(option) + L": " + found +
               L" is a batch file, which only cmd.exe runs, and cmd.exe would give &, | and % in its arguments a "
               L"meaning: give a program";
    }
    words[0] = found;
    return words;
}

}  // namespace tool::check
