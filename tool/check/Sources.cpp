/*
 * Gives a check its scans and hot plug, either by running a helper command for each action or by
 * asking the person at the console. Both variants report through SourceOutcome, so a check need
 * not know which one it has. SourcesFromOptions picks the variant and resolves the commands up
 * front, so a refused program is reported before a source exists.
 */
#include "tool/check/Sources.h"

#include "platform/text/TextConversion.h"
#include "tool/check/ExternalCommand.h"
#include "tool/check/HelperProgram.h"

#include <windows.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace tool::check {
namespace {

class CommandSources final : public InputSources {
public:
    CommandSources(std::vector<std::wstring> scan, std::vector<std::wstring> unplug, std::vector<std::wstring> plug,
                   DWORD timeoutMs)
        : scan_(std::move(scan)), unplug_(std::move(unplug)), plug_(std::move(plug)), timeoutMs_(timeoutMs) {}

    bool CanScan() const override { return !scan_.empty(); }
    // Hot plug needs both commands: with only --unplug-with given this is false, as nothing could
    // bring the scanner back.
    bool CanPlug() const override { return !unplug_.empty() && !plug_.empty(); }
    SourceOutcome Scan() override { return Run(scan_, true); }
    SourceOutcome Unplug() override { return Run(unplug_, false); }
    SourceOutcome Plug() override { return Run(plug_, false); }

private:
    SourceOutcome Run(const std::vector<std::wstring>& command, bool takeLabel) const {
        const CommandOutcome ran = RunCommand(command, timeoutMs_);
        SourceOutcome outcome;
        outcome.ok = ran.ok;
        outcome.why = ran.why;
        // Only a scan's first output line is taken as a label; unplug and plug leave expectedLabel
        // empty whatever their command prints.
        if (takeLabel) outcome.expectedLabel = ran.firstLine;
        return outcome;
    }

    const std::vector<std::wstring> scan_, unplug_, plug_;
    const DWORD timeoutMs_;
};

// A person at the lane: asked on the console, confirms with Enter. Only the person's own pace
// bounds this wait, which is what --interactive asks for.
class InteractiveSources final : public InputSources {
public:
    bool CanScan() const override { return true; }
    bool CanPlug() const override { return true; }
    // Returns once the request is printed, without waiting for Enter; expectedLabel stays empty,
    // so any barcode will do.
    SourceOutcome Scan() override { return Ask(L"Scan any barcode now", false); }
    SourceOutcome Unplug() override { return Ask(L"Unplug the scanner now, then press Enter", true); }
    SourceOutcome Plug() override { return Ask(L"Plug the scanner back in now, then press Enter", true); }

private:
    static SourceOutcome Ask(const std::wstring& request, bool confirm) {
        const std::string text = ">>> " + platform::text::Utf8(request) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Without the flush the request could sit in the buffer while fgets already waits for the
        // answer.
        std::fflush(stdout);
        SourceOutcome outcome;
        if (confirm) {
            char line[256];
            if (!std::fgets(line, sizeof line, stdin)) {
                outcome.why = L"the console's input ended";
                return outcome;
            }
        }
        outcome.ok = true;
        return outcome;
    }
};

}  // namespace

// Interactive wins over any commands given. With no option at all the result is still a source,
// one whose CanScan and CanPlug return false; nullptr means only that a command was refused.
std::unique_ptr<InputSources> SourcesFromOptions(const CheckOptions& options, std::wstring* why) {
    if (options.interactive) return std::make_unique<InteractiveSources>();
    std::vector<std::wstring> commands[3];
    const std::pair<const wchar_t*, const std::wstring*> given[3] = {
        {L"--scan-with", &options.scanWith}, {L"--unplug-with", &options.unplugWith}, {L"--plug-with", &options.plugWith}};
    for (size_t i = 0; i < 3; ++i) {
        if (given[i].second->empty()) continue;
        auto found = FindHelperProgram(given[i].first, *given[i].second);
        if (auto* reason = std::get_if<std::wstring>(&found)) {
            *why = *reason;
            return nullptr;
        }
        commands[i] = std::move(std::get<std::vector<std::wstring>>(found));
    }
    return std::make_unique<CommandSources>(std::move(commands[0]), std::move(commands[1]), std::move(commands[2]),
                                            options.TimeoutMs());
}

}  // namespace tool::check
