/*
 * Runs a scripted scanner behind a virtual HID port. Reports from the host are assembled into
 * requests, the model answers them, and the answers are queued with a due time; commands enter
 * through Execute and either change settings or queue a message of their own. A single sender
 * thread takes the queue in due order and cuts each message into reports. A command that queued a
 * message waits on a future, which is fulfilled by the sender or by whoever drops the queue, or
 * gives up after a fixed bound and withdraws the message.
 */
#include "virtual_scanner/VirtualScanner.h"

#include "platform/text/TextConversion.h"
#include "virtual_scanner/ScannerCommand.h"

#include <algorithm>
#include <iostream>

namespace virtual_scanner {

using platform::hid::VirtualHidPort;

namespace {

// A host that has just opened the device may not have been noticed by the port yet.
constexpr auto kHostGrace = std::chrono::milliseconds(250);

}  // namespace

VirtualScannerSetup SetupFromOptions(const ScannerOptions& options) {
    VirtualScannerSetup setup;
    setup.device.vendorId = options.vendorId;
    setup.device.productId = options.productId;
    setup.device.attributesVendorId = options.attributesVendorId;
    setup.device.attributesProductId = options.attributesProductId;
    // Left empty when no instance was given, which lets the port make one up.
    setup.device.instance = platform::text::WidenLatin1(options.instance);
    setup.device.pathCase = options.upperCasePath ? platform::hid::PathCase::Upper : platform::hid::PathCase::Lower;
    setup.device.caps.inputReportLength = options.inputReportLength;
    setup.device.caps.outputReportLength = options.outputReportLength;
    setup.device.caps.reportId = options.reportId;
    setup.information = options.information;
    // What the host reads before it speaks to the scanner, and what the scanner says when asked.
    setup.device.serialNumber = platform::text::WidenLatin1(options.information.serialNumber);
    return setup;
}

// The order is object, port, thread. If publishing fails, no thread has started and port_ is null,
// so destroying the scanner has nothing to stop.
std::unique_ptr<VirtualScanner> VirtualScanner::Start(const VirtualScannerSetup& setup, std::string* why) {
    // Plain new, because make_unique cannot reach the private constructor.
    std::unique_ptr<VirtualScanner> scanner(new VirtualScanner(setup.information, setup.device.caps));
    std::wstring reason;
    VirtualScanner* self = scanner.get();
    // The callback may run before Publish returns. That works because OnOutputReport uses only
    // members the constructor has already set up, and not port_.
    scanner->port_ = VirtualHidPort::Publish(
        setup.device, [self](const std::vector<uint8_t>& report) { self->OnOutputReport(report); }, &reason);
    if (!scanner->port_) {
        if (why) *why = platform::text::NarrowAscii(reason);
        return nullptr;
    }
    // Started only now that port_ is set: the sender is the one reader of port_ that could
    // otherwise run before the assignment (answers may already be queued by then).
    scanner->sender_ = std::thread(&VirtualScanner::SenderLoop, self);
    return scanner;
}

VirtualScanner::VirtualScanner(const DeviceInformation& information, const platform::hid::VirtualDeviceCaps& caps)
    : caps_(caps), model_(information) {}

// The sender is joined before the port goes, since Transmit uses port_. The port goes while the
// mutex, model and queue still exist, since its callback uses them.
VirtualScanner::~VirtualScanner() {
    {
        // Set under the mutex: otherwise the sender could test the flag, miss the notification and
        // then sleep for good.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (sender_.joinable()) sender_.join();
    port_.reset();
}

// A report may complete no request, one or several, hence the loop. A report of the wrong length
// is still processed after the warning.
void VirtualScanner::OnOutputReport(const std::vector<uint8_t>& report) {
    if (report.size() != caps_.outputReportLength) {
        // A HID device would refuse such a write; the pipe cannot, so at least say so.
        std::cerr << "virtual scanner: output report of " << report.size() << " bytes, declared length "
                  << caps_.outputReportLength << "\n";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    assembler_.Add(ReportPayload(report));
    while (auto request = assembler_.Next()) {
        if (auto response = model_.HandleRequest(*request)) {
            // The delay is fixed on arrival. With a delay of 300, a request at 1000 ms is due at
            // 1300; if the delay is then set to 0, a request at 1100 is due at 1100 and is
            // answered first.
            Enqueue(std::move(*response), Clock::now() + std::chrono::milliseconds(delayMs_), nullptr);
        }
    }
}

// Called with mutex_ held.
void VirtualScanner::Enqueue(std::string bytes, Clock::time_point due, std::shared_ptr<CommandWait> done) {
    Outgoing item;
    item.bytes = std::move(bytes);
    item.due = due;
    // Breaks ties between equal due times, so messages due together leave in the order they were
    // queued.
    item.order = nextOrder_++;
    // The split settings are copied here, so a later split command leaves messages already queued
    // as they were.
    item.parts = splitParts_;
    item.gapMs = splitGapMs_;
    item.done = std::move(done);
    queue_.push_back(std::move(item));
    // The new message may be due before the one the sender is sleeping for.
    wake_.notify_all();
}

// Must be entered with the lock held, and returns with it held or released depending on the path;
// the caller may only return afterwards.
std::string VirtualScanner::SendFromCommand(std::string bytes, std::unique_lock<std::mutex>& lock) {
    // One byte of each report is the report ID, so a length of 1 would carry no data.
    if (caps_.inputReportLength < 2) return "error: the input report length leaves no room for data";
    // Waiting for a host can take the whole grace period; with the mutex held, requests and the
    // sender would stall meanwhile.
    lock.unlock();
    if (!port_->IsPlugged()) return "error: the device is unplugged";
    if (!port_->WaitForHost(true, kHostGrace)) return "error: no host has the device open";
    auto wait = std::make_shared<CommandWait>();
    std::future<std::string> result = wait->result.get_future();
    lock.lock();
    // Stop may have run while the lock was released. Once the sender has left its loop nobody
    // would fulfil the promise, and the command would wait out the full bound.
    if (stopping_) return "error: the scanner is stopping";
    Enqueue(std::move(bytes), Clock::now(), wait);
    lock.unlock();
    if (result.wait_for(kCommandBound) == std::future_status::ready) return result.get();
    // The result is set under mutex_: with it held, the message is either out or withdrawn here.
    lock.lock();
    if (result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return result.get();
    // The flag reaches a message the sender has already taken out and is sending in parts; the
    // erase below removes one that is still queued.
    wait->withdrawn = true;
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const Outgoing& o) { return o.done == wait; }),
                 queue_.end());
    wake_.notify_all();  // a transmission of it that waits between two reports ends now
    return "error: the message did not go out within " + std::to_string(kCommandBound.count()) +
           " ms; the rest of it is withdrawn";
}

// Only raises the flag and wakes the sender, which then drops the queue and so answers the waiting
// commands. It does not join, so it can be called repeatedly and before the destructor.
void VirtualScanner::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void VirtualScanner::SenderLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // The earliest due time wins, then the lower order: of A (due 10, order 0) and B (due 5,
        // order 1), B goes first.
        auto next = std::min_element(queue_.begin(), queue_.end(), [](const Outgoing& a, const Outgoing& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // After each wake-up the loop chooses again, because an earlier message may have been
        // queued or this one dropped.
        if (next->due > Clock::now()) {
            wake_.wait_until(lock, next->due);
            continue;
        }
        // Taken out before unlocking: other threads may add to or clear the queue during the
        // transmission, which would invalidate the iterator.
        Outgoing item = std::move(*next);
        queue_.erase(next);
        lock.unlock();
        std::string result = Transmit(item);
        // An answer to the host's request has nobody waiting for it here: a failed send would
        // leave only the host's time-out to tell.
        if (!item.done && result != "ok") std::cerr << "virtual scanner: an answer was not sent: " << result << '\n';
        lock.lock();
        // Set with the mutex held again, which the second look in SendFromCommand relies on. If
        // that command has given up, the shared pointer still keeps the promise alive.
        if (item.done) item.done->result.set_value(std::move(result));
    }
    // The lock is still held here. Commands whose messages were never taken out get their answer
    // now.
    DropQueued("error: the scanner is stopping");
}

// Runs on the sender thread without the mutex. The first report that fails ends the message, and
// the text returned becomes the command's answer.
std::string VirtualScanner::Transmit(const Outgoing& item) {
    // A declared length of 65 leaves 64 bytes for data.
    const size_t capacity = caps_.inputReportLength - 1u;
    const std::vector<std::string> pieces = SplitIntoReports(item.bytes, capacity, item.parts);
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The gap comes before each piece but the first: three pieces 100 ms apart take two waits,
        // 200 ms.
        if (i > 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto over = [&] { return stopping_ || (item.done && item.done->withdrawn); };
            // True means stopped or withdrawn; false means the gap has passed and the next piece
            // goes out. Wake-ups for other reasons, such as a newly queued message, just resume
            // the wait.
            if (wake_.wait_for(lock, std::chrono::milliseconds(item.gapMs), over)) {
                return stopping_ ? "error: the scanner is stopping" : "error: withdrawn";
            }
        }
        const std::string& piece = pieces[i];
        switch (port_->SendInputReport(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) {
            case VirtualHidPort::SendResult::Sent: break;
            case VirtualHidPort::SendResult::Unplugged: return "error: the device is unplugged";
            case VirtualHidPort::SendResult::NotOpen: return "error: no host has the device open";
            case VirtualHidPort::SendResult::Failed: return "error: the host is not taking reports";
        }
    }
    return "ok";
}

// Called with mutex_ held.
void VirtualScanner::DropQueued(const std::string& reason) {
    // A message being transmitted is no longer in the queue, so its promise is not touched here
    // and cannot be set twice.
    for (Outgoing& item : queue_) {
        if (item.done) item.done->result.set_value(reason);
    }
    queue_.clear();
    // Half a request from the old host must not be joined to the first bytes of the next one.
    assembler_ = RequestAssembler();
}

std::string VirtualScanner::Unplug() {
    if (!port_->IsPlugged()) return "error: the device is already unplugged";
    port_->Unplug();
    // Answers meant for the host that had the device must not reach the next one.
    std::lock_guard<std::mutex> lock(mutex_);
    DropQueued("error: the device is unplugged");
    // After plugging in again, scan commands are refused until the host has switched scanning on.
    model_.PowerCycle();
    return "ok";
}

std::string VirtualScanner::Plug() {
    if (port_->IsPlugged()) return "error: the device is already plugged in";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reset before plugging in: a host may open the device at once and switch scanning on, and
        // a later reset would undo that.
        model_.PowerCycle();
    }
    std::wstring why;
    if (!port_->Plug(&why)) return "error: " + platform::text::NarrowAscii(why);
    return "ok";
}

std::string VirtualScanner::Execute(const std::string& line) {
    auto parsed = ParseScannerCommand(line);
    if (auto* why = std::get_if<std::string>(&parsed)) return "error: " + *why;
    const ScannerCommand& command = std::get<ScannerCommand>(parsed);
    using Kind = ScannerCommand::Kind;

    // Ahead of the stopping check, so quit is answered "ok" even by a scanner that is stopping.
    if (command.kind == Kind::Quit) return "ok";
    {
        // Locked in a scope of its own, because Unplug and Plug below lock this non-recursive
        // mutex themselves.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return "error: the scanner is stopping";
    }
    switch (command.kind) {
        case Kind::Unplug: return Unplug();
        case Kind::Plug: return Plug();
        case Kind::Help: return std::string("ok ") + ScannerCommandHelp();
        default: break;
    }

    std::unique_lock<std::mutex> lock(mutex_);
    switch (command.kind) {
        case Kind::Scan:
        case Kind::BadLength:
        case Kind::Partial: {
            if (!model_.ScanningOn()) return "error: scanning is off";
            std::string message = DataMessage(command.text, command.kind == Kind::BadLength ? 1 : 0);
            // Integer division: of 41 bytes the first 20 are sent.
            if (command.kind == Kind::Partial) message.resize(message.size() / 2);
            return SendFromCommand(std::move(message), lock);
        }
        // No check of ScanningOn here, unlike the scan commands above.
        case Kind::Raw: return SendFromCommand(command.text, lock);
        case Kind::Split:
            splitParts_ = static_cast<unsigned>(command.first);
            splitGapMs_ = static_cast<unsigned>(command.second);
            return "ok";
        case Kind::Mute: model_.SetMuted(command.first != 0); return "ok";
        case Kind::Err: model_.SetErrorCode(static_cast<int>(command.first)); return "ok";
        case Kind::Delay: delayMs_ = static_cast<unsigned>(command.first); return "ok";
        case Kind::Get: {
            auto value = model_.Property(command.text);
            return value ? "ok " + *value : "error: the scanner has no property " + command.text;
        }
        case Kind::Count: return "ok " + std::to_string(model_.RequestCount(static_cast<int>(command.first)));
        default: return "error: not handled";
    }
}

}  // namespace virtual_scanner
