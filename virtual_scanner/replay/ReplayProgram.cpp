/*
 * Plays a recorded scanner to a live host through a virtual HID port and checks the host's
 * requests against the recording. RunReplay gets the options, the log and one device from it, then
 * hands them to a Replay, whose Run starts the schedule, publishes the port and stays in Play.
 * Play sends what the schedule says is due, while the port's thread brings requests to
 * OnOutputReport, which feeds schedule and model, and another thread watches standard input. They
 * share their state under the lock of StopSignal and wake Play through its condition variable.
 * Summary turns the counts into the exit code.
 */
#include "virtual_scanner/replay/ReplayProgram.h"

#include "platform/hid/VirtualHidPort.h"
#include "platform/text/TextConversion.h"
#include "protocol/MXMessage.h"
#include "virtual_scanner/ScannerMessages.h"
#include "virtual_scanner/ScannerModel.h"
#include "virtual_scanner/replay/ReplayOptions.h"
#include "virtual_scanner/replay/ReplaySchedule.h"
#include "virtual_scanner/replay/WireLogReader.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace virtual_scanner::replay {
namespace {

using Clock = std::chrono::steady_clock;
using platform::hid::VirtualHidPort;

// How long a replay waits for a recorded request that its next step depends on, while a host
// has the device open, before it goes on without it.
constexpr std::chrono::seconds kPatience{30};
// At the end, how long the host may take to let the device go before the replay leaves.
constexpr std::chrono::seconds kHostLeaves{10};

// Flushed line by line, because standard output into a pipe is otherwise held back in a buffer and
// a parent process waiting for "ready" would not see it in time.
void Out(const std::string& line) {
    std::cout << line << '\n';
    std::cout.flush();
}

// The instance part of a recorded interface path ("\\?\hid#vid_..&pid_..#INSTANCE#{class}"),
// when the virtual device can use it; otherwise one is made up.
std::wstring InstanceOf(const std::string& path) {
    // Cuts out what stands between the last two '#'. In "a#b#c" last is 3 and before is 1, so
    // substr(2, 1) gives "b".
    const size_t last = path.rfind('#');
    // With last at 0 there is nothing in front to search, and last - 1 below would wrap round to
    // the largest size_t, which makes rfind search the whole string again.
    if (last == std::string::npos || last == 0) return {};
    const size_t before = path.rfind('#', last - 1);
    if (before == std::string::npos) return {};
    const std::wstring instance = platform::text::WidenLatin1(path.substr(before + 1, last - before - 1));
    return platform::hid::IsValidInstance(instance) ? instance : std::wstring();
}

// Lays the recorded properties over a default DeviceInformation: a property the log does not hold
// keeps its default, so the model has something to answer with.
DeviceInformation InformationOf(const RecordedDevice& device) {
    DeviceInformation information;
    const std::pair<const char*, std::string*> fields[] = {
        {"01", &information.model},          {"02", &information.serialNumber},
        {"03", &information.manufactureDate}, {"04", &information.installationDate},
        {"05", &information.mechanicalRevision}, {"06", &information.firmwareRevision},
        {"07", &information.interfaceName},
    };
    for (const auto& [number, field] : fields) {
        const auto found = device.properties.find(number);
        if (found != device.properties.end()) *field = found->second;
    }
    if (!device.version.empty()) information.version = device.version;
    return information;
}

// The request's MType, or -1 when the text does not parse or has no such field. OnOutputReport
// passes over a negative type.
int MessageTypeOf(const std::string& request) {
    Communication::OPOS::MXMessage message;
    if (message.Parse(request) == 0 || !message.HasField("MType")) return -1;
    return message.GetIntField("MType");
}

// The replay's lock and wake-up, shared with the thread that reads standard input, which may
// outlive the replay (it is left blocked in its read when the replay ends by itself).
struct StopSignal {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;  // guarded by lock: standard input said quit, or ended
};

class Replay {
public:
    // Keeps references to device and options, so both have to outlive the replay; RunReplay holds
    // them until Run returns.
    Replay(const RecordedDevice& device, const ReplayOptions& options, std::shared_ptr<StopSignal> stop)
        : device_(device), options_(options), stop_(std::move(stop)),
          schedule_(BuildScript(device), options.speed, kPatience), model_(InformationOf(device)) {}

    int Run() {
        // Before the port's thread can hand in a request.
        start_ = Clock::now();
        // Start also gives the schedule's table of resolved requests its size. A request handed in
        // before that would write into an empty table.
        schedule_.Start(start_);
        if (!Publish()) return 1;
        Out("ready");
        Describe();
        const bool stopped = Play();
        // After a stop the replay leaves without waiting. After a full replay the host gets time
        // to finish with the last answers before the port goes away.
        if (!stopped) port_->WaitForHost(false, kHostLeaves);
        return Summary();
    }

private:
    bool Publish() {
        const device::wire::OpenedDevice& opened = device_.opened;
        platform::hid::VirtualDeviceDescription description;
        description.vendorId = opened.vendorId;
        description.productId = opened.productId;
        description.instance = InstanceOf(device_.path);
        description.caps.inputReportLength = opened.inputReportLength;
        description.caps.outputReportLength = opened.outputReportLength;
        description.caps.reportId = opened.inputReportId;
        // The description has room for one report ID, and the input one is used. The difference is
        // only told, and the replay goes on.
        if (opened.outputReportId != opened.inputReportId) {
            std::cerr << "replay: the recorded output report ID " << unsigned{opened.outputReportId}
                      << " differs from the input one; the device declares " << unsigned{opened.inputReportId}
                      << " for both\n";
        }
        std::wstring why;
        // The callback can run on the port's thread before port_ is assigned here, so
        // OnOutputReport must not use port_.
        port_ = VirtualHidPort::Publish(description, [this](const std::vector<uint8_t>& report) { OnOutputReport(report); },
                                        &why);
        if (!port_) {
            std::cerr << "error: the device cannot be published: " << platform::text::NarrowAscii(why) << '\n';
            return false;
        }
        return true;
    }

    void Describe() {
        const Script& script = schedule_.script();
        size_t answers = 0, own = 0, unplugs = 0, plugs = 0;
        for (const ScriptItem& item : script.items) {
            // Plugs and unplugs are sorted out first; otherwise those that answer no request would
            // be counted as reports the scanner sent on its own.
            if (item.kind == ScriptItem::Kind::Unplug) ++unplugs;
            else if (item.kind == ScriptItem::Kind::Plug) ++plugs;
            else if (item.answerTo >= 0) ++answers;
            else ++own;
        }
        const std::string serial = device_.Serial();
        Out("replay: " + device_.path + (serial.empty() ? "" : " (serial " + serial + ")") + ", labels " +
            (device_.opened.masked ? "masked" : "unmasked"));
        Out("replay: " + std::to_string(own) + " reports the scanner sent on its own, " + std::to_string(answers) +
            " answer reports to " + std::to_string(script.requests.size()) + " requests, " + std::to_string(unplugs) +
            " unplugs, " + std::to_string(plugs) + " plugs; published as " +
            platform::text::NarrowAscii(port_->InterfacePath()));
    }

    std::string Stamp() const {
        // Counts from start_, which Run sets once. A new round of --loop restarts the schedule but
        // not this clock, so the stamps keep growing across rounds. 1.5 seconds give "+1.500 s".
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        char text[32];
        std::snprintf(text, sizeof text, "+%.3f s", seconds);
        return text;
    }

    // Runs until the recording is done (false) or standard input says stop (true).
    bool Play() {
        // Held for the whole loop except around sending, plugging and printing a round's end, and
        // released by the waits at the bottom. After each relock the loop starts over or tests its
        // state again, since OnOutputReport may have changed it meanwhile.
        std::unique_lock<std::mutex> lock(lock_);
        size_t round = 1;
        bool toldPlayed = false;
        for (;;) {
            if (stop_->stop) return true;
            // The model's answers to unmatched requests go out before anything from the schedule,
            // as a host is waiting for them now.
            while (!ownAnswers_.empty()) {
                // Moved out of the queue while the lock is still held, because OnOutputReport may
                // add to the queue during the send.
                std::string answer = std::move(ownAnswers_.front());
                ownAnswers_.pop_front();
                lock.unlock();
                Send(answer, "own answer", 0);
                lock.lock();
            }
            const Clock::time_point now = Clock::now();
            // Next hands out one action at a time and has already moved the schedule past it. The
            // continue below asks again with a fresh time, so several due items go out one after
            // another without a wait.
            if (auto action = schedule_.Next(now, port_->HasHost())) {
                lock.unlock();
                Carry(*action);
                lock.lock();
                continue;
            }
            // A round is over when the scanner's own items and the pending answers are out;
            // recorded requests may still be open. toldPlayed keeps later wake-ups from printing
            // the line again.
            if (schedule_.RoundOver() && !toldPlayed) {
                toldPlayed = true;
                Out(Stamp() + "  played: every recorded report of the scanner is out");
            }
            // With --loop this branch takes each finished round and continues, so the Done test
            // below is not reached with a finished round and only a stop ends Play. Requests still
            // open are counted as missing before Start forgets them.
            if (schedule_.RoundOver() && options_.loop) {
                missing_ += schedule_.GiveUpRest();
                lock.unlock();
                Out(Stamp() + "  round " + std::to_string(round) + " over");
                if (schedule_.script().beginsWithOpen && port_->IsPlugged()) {
                    port_->Unplug();
                    port_->Plug();
                    Out(Stamp() + "  unplugged and plugged in, so that the host opens the device afresh");
                }
                lock.lock();
                schedule_.Start(Clock::now());
                toldPlayed = false;
                ++round;
                continue;
            }
            // Stricter than RoundOver: the recorded requests must also have been matched or given
            // up.
            if (schedule_.Done()) {
                Out(Stamp() + "  done: every recorded request has come");
                return false;
            }
            const Clock::time_point wake = schedule_.WakeAt();
            // No time is set when nothing is left to send but recorded requests are still open. No
            // patience runs then: the replay waits until a request comes or standard input says
            // stop.
            if (wake == Clock::time_point::max()) {
                wake_.wait(lock);
            } else {
                // Woken early or for no reason, the loop just makes another pass and computes the
                // wake time anew, so the wait needs no condition of its own.
                wake_.wait_until(lock, wake);
            }
        }
    }

    // Called without the lock, because Send, ResetHostStream and the give-up case take it
    // themselves and the mutex is not recursive.
    void Carry(const ReplaySchedule::Action& action) {
        using Kind = ReplaySchedule::Action::Kind;
        switch (action.kind) {
            case Kind::Send:
                Send(action.item->payload, action.item->answerTo >= 0 ? "answer" : "report", action.item->line);
                return;
            case Kind::Unplug:
                if (port_->IsPlugged()) {
                    port_->Unplug();
                    // The schedule dropped its pending answers when it handed out this unplug;
                    // this drops what the replay itself still holds for the host that is gone.
                    ResetHostStream();
                    Out(Stamp() + "  line " + std::to_string(action.item->line) + ": unplugged");
                }
                return;
            case Kind::Plug:
                // A recording may hold a plug while the device is already plugged in; such a step
                // passes without a line of output.
                if (!port_->IsPlugged()) {
                    std::wstring why;
                    if (port_->Plug(&why)) {
                        Out(Stamp() + "  line " + std::to_string(action.item->line) + ": plugged in");
                    } else {
                        std::cerr << "replay: plugging in failed: " << platform::text::NarrowAscii(why) << '\n';
                    }
                }
                return;
            case Kind::GiveUp: {
                // The schedule has already moved past this request in Next, so what remains here
                // is to tell it and count it.
                const ScriptRequest& request = schedule_.script().requests[action.request];
                std::cerr << "replay: the request of line " << request.line << " (type " << request.type
                          << ") has not come within " << kPatience.count() << " s: going on without it\n";
                std::lock_guard<std::mutex> guard(lock_);
                ++givenUp_;
                return;
            }
        }
    }

    // Must be called without the lock: OnOutputReport needs it to take in requests during the
    // send, and the counting below locks it again. A line of 0 marks an answer made by the model,
    // which has no place in the log.
    void Send(const std::string& payload, const char* what, size_t line) {
        const auto result = port_->SendInputReport(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        std::string text = Stamp() + "  ";
        if (line != 0) text += "line " + std::to_string(line) + ": ";
        text += what;
        if (result == VirtualHidPort::SendResult::Sent) {
            Out(text + " sent (" + std::to_string(payload.size()) + " bytes)");
            std::lock_guard<std::mutex> guard(lock_);
            // Only recorded reports count as replayed. With three recorded reports and one answer
            // of the model sent, the summary says 3. notSent_ below counts both sorts.
            if (line != 0) ++replayed_;
            return;
        }
        Out(text + " not sent: " +
            (result == VirtualHidPort::SendResult::NotOpen     ? "no host has the device open"
             : result == VirtualHidPort::SendResult::Unplugged ? "the device is unplugged"
                                                               : "the host did not take it"));
        std::lock_guard<std::mutex> guard(lock_);
        ++notSent_;
    }

    // Brings the host's side back to the state after power-up. A half-received request left in the
    // assembler would otherwise be joined to the first bytes of the next host.
    void ResetHostStream() {
        std::lock_guard<std::mutex> guard(lock_);
        assembler_ = RequestAssembler();
        ownAnswers_.clear();
        model_.PowerCycle();
    }

    // On the port's I/O thread.
    void OnOutputReport(const std::vector<uint8_t>& report) {
        // Filled under the lock and printed after it, so that writing to standard output does not
        // hold up Play.
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> guard(lock_);
            assembler_.Add(ReportPayload(report));
            // A report may complete no request, when more parts are to follow, or more than one,
            // hence the loop.
            while (auto request = assembler_.Next()) {
                const int type = MessageTypeOf(*request);
                // A request without a readable type counts neither as matched nor as a mismatch,
                // and gets no answer.
                if (type < 0) continue;
                // The model follows every request, so that its own answers fit what was asked.
                std::optional<std::string> own = model_.HandleRequest(*request);
                // Compares with the next open request only, and a mismatch leaves that one open.
                // If the recording expects type 2 and then 5, an early 5 is a mismatch, and a 2
                // after it still matches.
                const ReplaySchedule::Match match = schedule_.OnRequest(type, Clock::now());
                if (match.matched) {
                    ++matched_;
                    lines.push_back(Stamp() + "  line " + std::to_string(match.line) + ": request " +
                                    std::to_string(match.index + 1) + " (type " + std::to_string(type) + ") matched");
                    // The model's answer in own is dropped here: the match has queued the recorded
                    // answers in the schedule, and the host would otherwise get two.
                    continue;
                }
                ++mismatched_;
                std::cerr << "replay: a request of type " << type << " does not match the recording ("
                          << (match.expected ? "type " + std::to_string(match.expectedType) + " of line " +
                                                   std::to_string(match.line) + " expected"
                                             : std::string("no request left in it"))
                          << "): answered by the virtual scanner\n";
                // Only queued, not sent: sending needs the lock free, and Play does it after the
                // wake-up below.
                if (own) ownAnswers_.push_back(std::move(*own));
            }
        }
        for (const std::string& line : lines) Out(line);
        // Play has to recompute its wait, since a match may have set an answer due sooner than the
        // time it sleeps until.
        wake_.notify_all();
    }

    int Summary() {
        // The port still lives here, so its thread may be counting a late request at this moment.
        std::lock_guard<std::mutex> guard(lock_);
        // After a stop this counts the requests not yet reached. With 12 recorded, 10 matched and
        // then "quit", 2 are missing and the exit code is 3.
        missing_ += schedule_.GiveUpRest();
        Out("summary: " + std::to_string(replayed_) + " reports replayed, " + std::to_string(matched_) +
            " requests matched, " + std::to_string(mismatched_) + " mismatches, " +
            std::to_string(givenUp_ + missing_) + " recorded requests did not come, " + std::to_string(notSent_) +
            " reports not sent");
        // Reports that could not be sent show in the summary but do not change the exit code.
        return mismatched_ == 0 && givenUp_ == 0 && missing_ == 0 ? 0 : 3;
    }

    const RecordedDevice& device_;
    const ReplayOptions& options_;
    // Declared before lock_ and wake_, which are bound through it when the object is built.
    const std::shared_ptr<StopSignal> stop_;
    Clock::time_point start_;  // set before the port's thread starts

    // Guards everything below up to port_, and stop_->stop; never held while a report is sent
    // or the port plugs.
    std::mutex& lock_ = stop_->lock;
    std::condition_variable& wake_ = stop_->wake;  // a request came, an own answer waits, or stop
    ReplaySchedule schedule_;
    ScannerModel model_;
    RequestAssembler assembler_;
    std::deque<std::string> ownAnswers_;
    // Totals over the whole run; a new round of --loop does not reset them.
    size_t replayed_ = 0, matched_ = 0, mismatched_ = 0, givenUp_ = 0, missing_ = 0, notSent_ = 0;

    // Declared last, so that it goes first: its I/O thread calls OnOutputReport.
    std::unique_ptr<VirtualHidPort> port_;
};

}  // namespace

int RunReplay(const std::vector<std::string>& arguments) {
    auto parsed = ParseReplayOptions(arguments);
    if (auto* why = std::get_if<std::string>(&parsed)) {
        std::cerr << "error: " << *why << '\n';
        return 2;
    }
    const ReplayOptions& options = std::get<ReplayOptions>(parsed);
    // Binary, so that the reader gets the bytes as written: text mode on Windows would change line
    // ends and take a Ctrl+Z byte for the end of the file.
    std::ifstream file(options.file, std::ios::binary);
    if (!file) {
        std::cerr << "error: " << options.file << " cannot be opened\n";
        return 2;
    }
    auto read = ReadWireLog(file);
    if (auto* error = std::get_if<ReadError>(&read)) {
        std::cerr << "error: " << options.file;
        if (error->line != 0) std::cerr << " line " << error->line;
        std::cerr << ": " << error->why << '\n';
        return 2;
    }
    // The log has to stay in this function until Run returns, because Replay keeps only a
    // reference to the chosen device.
    const WireLog& log = std::get<WireLog>(read);
    if (log.devices.empty()) {
        std::cerr << "error: " << options.file << " holds no wire lines (" << log.lines
                  << " lines read); record with LogLevel 2 or more and LogWire 1 or 2\n";
        return 2;
    }
    auto chosen = ChooseDevice(log, options.device);
    if (auto* why = std::get_if<std::string>(&chosen)) {
        std::cerr << "error: " << *why;
        return 2;
    }

    auto stop = std::make_shared<StopSignal>();
    // Blocks on standard input for the process's life: detached, it ends with the process.
    std::thread([stop] {
        // Ends on "quit" or at the end of the input, and both lead to the stop below. With an
        // input that is empty from the start, the replay therefore stops soon after "ready".
        for (std::string line; std::getline(std::cin, line);) {
            // Input with CR LF line ends can leave the '\r' on the line, and "quit" would then not
            // be recognised.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == "quit") break;
        }
        // Set under the lock, so that the stop cannot fall between Play's test of it and its wait,
        // where the wake-up would be lost.
        std::lock_guard<std::mutex> guard(stop->lock);
        stop->stop = true;
        stop->wake.notify_all();
    }).detach();
    Replay replay(*std::get<const RecordedDevice*>(chosen), options, stop);
    return replay.Run();
}

}  // namespace virtual_scanner::replay
