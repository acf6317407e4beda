// The sample script applications (sample/scan_script) run by the system's script host,
// cscript.exe, against our control, the service object and the virtual scanner program: a scripted
// session of several symbologies with an unplug and replug between them. The script connects no
// event sink and pumps no messages (Wine's host binds no events and cannot pause), so it polls;
// every label must reach it in order, the power state must go 2004 and back to 2001, and it must
// release and close cleanly. From VBScript the statistics document comes back by reference.
#include "platform/com/testing/ComTestSupport.h"
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace end_to_end {
namespace {

using virtual_scanner::VirtualScannerProcess;

struct Label {
    std::string scan;   // what the scanner is told: symbology code and label
    std::string shown;  // what the script prints for it
};

const std::vector<Label> kBeforeUnplug = {
    {"1044006381146221", "label: 4006381146221 | type: 104"},
    {"110MORVANTIX-128", "label: MORVANTIX-128 | type: 110"},
    {"1010123456789012", "label: 0123456789012 | type: 101"},
};
const std::vector<Label> kAfterReplug = {
    {"108CODE39 AFTER REPLUG", "label: CODE39 AFTER REPLUG | type: 108"},
    {"1044006381146221", "label: 4006381146221 | type: 104"},
};

// The script's output, line by line.
class ScriptOutput {
public:
    explicit ScriptOutput(VirtualScannerProcess& script) : script_(script) {}
    // Reads lines until one holds text (from the line after the last one found); false when the
    // script ends or goes quiet for 60 s.
    bool WaitFor(const std::string& text) {
        while (next_ < lines_.size())
            if (lines_[next_++].find(text) != std::string::npos) return true;
        while (auto line = script_.NextLine(60000)) {
            lines_.push_back(*line);
            ++next_;
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> LinesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    std::string All() const {
        std::string all;
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }

private:
    VirtualScannerProcess& script_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

class ScriptApplicationTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string why;
        scanner = VirtualScannerProcess::Start({L"--vid", VendorId(), L"--pid", ProductId()}, &why);
        ASSERT_TRUE(scanner) << why;
        wchar_t folder[MAX_PATH] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
        stopFile = std::wstring(folder) + L"MorvantixScanScript-" + std::to_wstring(::GetCurrentProcessId()) + L".stop";
        ::DeleteFileW(stopFile.c_str());
    }
    void TearDown() override { ::DeleteFileW(stopFile.c_str()); }

    // Scans (the script has seen power 2001, so scanning is on: the service object switches it on
    // before the power state follows), then waits for the script to print the label.
    void ScanReaches(const Label& label, ScriptOutput& output) {
        ASSERT_EQ(scanner->Command("scan " + label.scan), "ok") << label.scan;
        ASSERT_TRUE(output.WaitFor(label.shown)) << "never printed: " << label.shown << "\n" << output.All();
    }

    std::unique_ptr<VirtualScannerProcess> scanner;
    std::wstring stopFile;
};

TEST_P(ScriptApplicationTest, PollsEveryLabelInOrderThroughAnUnplugAndReleasesAndCloses) {
    const std::string script = std::string(MORVANTIX_SCAN_SCRIPTS) + "/" + GetParam();
    std::string why;
    auto host = VirtualScannerProcess::Launch(L"C:\\windows\\system32\\cscript.exe",
                                              {L"//nologo", platform::com::testing::WinePath(script),
                                               L"MorvantixScanner", stopFile},
                                              &why, true);
    ASSERT_TRUE(host) << why;
    ScriptOutput output(*host);
    ASSERT_TRUE(output.WaitFor("power: 2001")) << output.All();
    ASSERT_TRUE(output.WaitFor("ready: polling")) << output.All();

    for (const Label& label : kBeforeUnplug) ScanReaches(label, output);
    ASSERT_EQ(scanner->Command("unplug"), "ok");
    ASSERT_TRUE(output.WaitFor("power: 2004")) << output.All();
    ASSERT_EQ(scanner->Command("plug"), "ok");
    ASSERT_TRUE(output.WaitFor("power: 2001")) << output.All();
    for (const Label& label : kAfterReplug) ScanReaches(label, output);

    {
        HANDLE stop = ::CreateFileW(stopFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(stop, INVALID_HANDLE_VALUE);
        ::CloseHandle(stop);
    }
    ASSERT_TRUE(output.WaitFor("RetrieveStatistics: 0")) << output.All();
    ASSERT_TRUE(output.WaitFor("ReleaseDevice: 0")) << output.All();
    ASSERT_TRUE(output.WaitFor("Close: 0")) << output.All();
    EXPECT_EQ(host->WaitForExit(60000), std::optional<DWORD>(0)) << output.All();

    std::vector<std::string> expected;
    for (const auto* labels : {&kBeforeUnplug, &kAfterReplug})
        for (const Label& label : *labels) expected.push_back(label.shown);
    std::vector<std::string> printed = output.LinesWith("data: ");
    ASSERT_EQ(printed.size(), expected.size()) << output.All();
    for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_NE(printed[i].find(expected[i]), std::string::npos) << i;
    EXPECT_EQ(output.LinesWith("power: "),
              (std::vector<std::string>{"power: 2001", "power: 2004", "power: 2001"}));

    if (std::string(GetParam()).find(".vbs") != std::string::npos) {
        // By reference from VBScript: the document, with the session's good-scan count.
        EXPECT_EQ(output.LinesWith("<UPOSStat").size(), 1u) << output.All();
        EXPECT_EQ(output.LinesWith("<Value>" + std::to_string(expected.size()) + "</Value>").size(), 1u)
            << output.All();
    } else {
        EXPECT_TRUE(output.LinesWith("<UPOSStat").empty()) << "JScript passes by value";
    }
}

INSTANTIATE_TEST_SUITE_P(VBScriptAndJScript, ScriptApplicationTest, testing::Values("ScanScript.vbs", "ScanScript.js"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find(".vbs") != std::string::npos ? "VBScript"
                                                                                                : "JScript";
                         });

}  // namespace
}  // namespace end_to_end
