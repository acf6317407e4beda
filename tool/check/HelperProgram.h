// Which program a helper command (--scan-with, --unplug-with, --plug-with) runs, decided once
// before the checks begin. Found as the system finds a program, with two exceptions:
//  - the current directory is never searched: a file dropped into the folder ScanvettaCheck is
//    started from must not run in the place of the program meant. A name with a folder in it
//    (C:\tools\x.exe, .\x.exe) is taken as written.
//  - a batch file (.cmd, .bat) is refused: only cmd.exe runs one, and cmd.exe would give "&",
//    "|" and "%" in its arguments a meaning that the command line never gave them.
// A bare name is looked for in ScanvettaCheck's own folder, the system folder, the Windows
// folder and the absolute folders of PATH, in that order, with ".exe" where it has no extension.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace tool::check {

// command's words with the first replaced by the program's full path; or a one-line reason,
// naming option (L"--scan-with"), why the command cannot run.
std::variant<std::vector<std::wstring>, std::wstring> FindHelperProgram(const wchar_t* option,
                                                                         const std::wstring& command);

}  // namespace tool::check
