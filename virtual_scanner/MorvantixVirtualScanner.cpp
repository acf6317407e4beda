// MorvantixVirtualScanner.exe: one virtual scanner, driven by text commands on standard input.
// Standard output carries "ready" and then exactly one answer line per command; diagnostics go
// to standard error.
#include "settings/ScannerSettings.h"
#include "platform/text/TextConversion.h"
#include "virtual_scanner/CommandPipe.h"
#include "virtual_scanner/ConsoleInput.h"
#include "virtual_scanner/ScannerOptions.h"
#include "virtual_scanner/VirtualScanner.h"
#include "virtual_scanner/replay/ReplayOptions.h"
#include "virtual_scanner/replay/ReplayProgram.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using virtual_scanner::VirtualScanner;

// The scanner, for the console control handler, which runs on a thread of its own.
std::atomic<VirtualScanner*> runningScanner{nullptr};

BOOL WINAPI OnConsoleControl(DWORD) {
    // Ctrl+C or a closed console: unplug first, so that hosts hear of the removal.
    if (VirtualScanner* scanner = runningScanner.load()) scanner->Execute("unplug");
    return FALSE;  // and let the default handler end the process
}

void Answer(const std::string& line) {
    std::cout << line << '\n';
    std::cout.flush();
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (virtual_scanner::replay::WantsReplay(arguments)) return virtual_scanner::replay::RunReplay(arguments);
    // The IDs the machine's settings give every device name that does not set its own.
    const settings::ScannerSettings settings = settings::ReadScannerSettings(L"");
    auto parsed = virtual_scanner::ParseScannerOptions(arguments, settings.vendorId, settings.productId);
    if (auto* why = std::get_if<std::string>(&parsed)) {
        std::cerr << "error: " << *why << '\n';
        return 2;
    }
    const virtual_scanner::ScannerOptions& options = std::get<virtual_scanner::ScannerOptions>(parsed);
    if (options.help) {
        std::cout << virtual_scanner::ScannerOptionsHelp() << virtual_scanner::replay::ReplayOptionsHelp();
        return 0;
    }
    if (options.send) return virtual_scanner::RunSend(options.instance, *options.send);

    std::string why;
    // Commands from other programs, for a scanner whose instance they can name. The pipe is made
    // before the device is published, so that a scanner that cannot have it changes nothing.
    std::unique_ptr<virtual_scanner::CommandPipe> commandPipe;
    if (!options.instance.empty()) {
        commandPipe = virtual_scanner::CommandPipe::Reserve(options.instance, &why);
        if (!commandPipe) {
            std::cerr << "error: " << why << '\n';
            return 1;
        }
    }
    std::unique_ptr<VirtualScanner> scanner =
        VirtualScanner::Start(virtual_scanner::SetupFromOptions(options), &why);
    if (!scanner) {
        std::cerr << "error: " << why << '\n';
        return 1;
    }
    if (commandPipe) commandPipe->Serve([&scanner](const std::string& line) { return scanner->Execute(line); });
    runningScanner = scanner.get();
    ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    std::cerr << "virtual scanner: " << platform::text::NarrowAscii(scanner->InterfacePath()) << '\n';
    Answer("ready");

    {
        using Kind = virtual_scanner::ConsoleInput::Item::Kind;
        virtual_scanner::ConsoleInput input([&scanner] { scanner->Stop(); });
        for (;;) {
            const virtual_scanner::ConsoleInput::Item item = input.Next();
            if (item.kind == Kind::End) break;
            if (item.kind == Kind::TooLong) {
                Answer("error: a command line takes at most " +
                       std::to_string(virtual_scanner::ConsoleInput::kMaxLineBytes) + " bytes");
            } else if (item.kind == Kind::TooMany) {
                for (size_t i = 0; i < item.count; ++i) Answer("error: too many commands are waiting");
            } else {
                Answer(scanner->Execute(item.line));
                if (item.line == "quit") break;
            }
        }
    }  // the reader is joined: nothing calls Stop after this
    runningScanner = nullptr;
    scanner->Stop();      // a command the pipe is carrying out ends at once
    commandPipe.reset();  // before the scanner its commands go to
    scanner.reset();
    return 0;
}
