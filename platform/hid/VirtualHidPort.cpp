/*
 * Puts a virtual HID device into the directory and plays its device end over a named pipe. Publish
 * validates the description, adds the record as absent, then has Plug create the pipe, start the
 * I/O thread and announce the arrival. That thread alone accepts hosts and reads output reports,
 * while SendInputReport writes on the caller's thread. The two meet in pipe_ and hostConnected_,
 * both under pipeMutex_. Plug and Unplug hold plugMutex_ throughout and take pipeMutex_ only
 * briefly inside it, so the lock order is plugMutex_ first.
 */
#include "platform/hid/VirtualHidPort.h"

#include "platform/win/PrivatePipe.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform::hid {

using platform::win::UniqueFileHandle;
using platform::win::UniqueKernelHandle;

namespace {

constexpr DWORD kPipeBufferBytes = 64 * 1024;

// The process ID separates processes and the counter separates devices within one. In process 4660
// (0x1234) the first result is 8&00001234&0&0000. The counter part is cut to 16 bits, so it
// repeats after 65536 names.
std::wstring MadeUpInstance() {
    static std::atomic<unsigned> counter{0};
    wchar_t instance[48];
    std::swprintf(instance, 48, L"8&%08lx&0&%04x", static_cast<unsigned long>(::GetCurrentProcessId()),
                  counter.fetch_add(1) & 0xFFFFu);
    return instance;
}

// The plug number makes each plug-in's name differ from the one before: serial 7 on its second
// plug-in ends in 7-2.
std::wstring PipeName(uint64_t serial, uint32_t plug) {
    wchar_t name[96];
    std::swprintf(name, 96, L"\\\\.\\pipe\\MorvantixVirtualHid-%llu-%u",
                  static_cast<unsigned long long>(serial), plug);
    return name;
}

// Waits for an overlapped operation or for stop. On stop the operation is cancelled and
// allowed to finish, so that the OVERLAPPED record can go; returns false then.
bool AwaitIo(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stop) {
    // The stop event comes first because the lowest signalled index is reported: when both are
    // set, stop wins and the caller gets false.
    const HANDLE handles[2] = {stop, overlapped.hEvent};
    if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) return true;
    ::CancelIo(pipe);
    DWORD ignored = 0;
    ::GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
    return false;
}

// With a non-zero waitMs this is also a pause that a stop request cuts short.
bool Stopped(HANDLE stop, DWORD waitMs = 0) { return ::WaitForSingleObject(stop, waitMs) == WAIT_OBJECT_0; }

}  // namespace

std::unique_ptr<VirtualHidPort> VirtualHidPort::Publish(const VirtualDeviceDescription& description,
                                                        OutputReportHandler onOutputReport, std::wstring* why) {
    auto fail = [why](const std::wstring& reason) {
        if (why) *why = reason;
        return nullptr;
    };
    const std::wstring instance = description.instance.empty() ? MadeUpInstance() : description.instance;
    if (!IsValidInstance(instance)) {
        return fail(L"the instance must be printable ASCII without blanks, '#', '\\', '/', '{' or '}'");
    }
    const VirtualDeviceCaps& caps = description.caps;
    if (caps.inputReportLength > kMaxVirtualReportLength || caps.outputReportLength > kMaxVirtualReportLength) {
        return fail(L"a report length above 4096 is not supported");
    }
    VirtualHidDirectory* directory = VirtualHidDirectory::Get();
    if (!directory) return fail(L"the virtual device directory cannot be opened");

    VirtualDeviceRecord record;
    record.interfacePath =
        MakeHidInterfacePath(description.vendorId, description.productId, instance, description.pathCase);
    if (record.interfacePath.size() > kMaxInterfacePathChars) return fail(L"the interface path would be too long");
    record.instanceId = InstanceIdFromInterfacePath(record.interfacePath);
    record.attributes.Size = sizeof(HIDD_ATTRIBUTES);
    record.attributes.VendorID = description.attributesVendorId.value_or(description.vendorId);
    record.attributes.ProductID = description.attributesProductId.value_or(description.productId);
    record.attributes.VersionNumber = description.versionNumber;
    record.caps = caps;
    record.serialNumber = description.serialNumber;
    // The record goes in as absent; Plug marks it present once there is a pipe name to give.
    record.present = false;

    std::wstring reason;
    UniqueKernelHandle alive = directory->Add(record, &reason);
    if (!alive) return fail(reason);

    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<VirtualHidPort> port(new VirtualHidPort(std::move(record), std::move(onOutputReport)));
    port->alive_ = std::move(alive);
    // On failure the port is destroyed here: its Unplug finds no thread and returns at once, and
    // the destructor then removes the record just added.
    if (!port->Plug(why)) return nullptr;
    return port;
}

VirtualHidPort::VirtualHidPort(VirtualDeviceRecord record, OutputReportHandler onOutputReport)
    : record_(std::move(record)), onOutputReport_(std::move(onOutputReport)) {}

// Unplugging comes first so that SetPresent and the removal notice still concern a listed record.
// alive_ is released after this body, with the other members.
VirtualHidPort::~VirtualHidPort() {
    Unplug();
    if (VirtualHidDirectory* directory = VirtualHidDirectory::Get()) directory->Remove(record_.serial);
}

bool VirtualHidPort::Plug(std::wstring* why) {
    std::lock_guard<std::mutex> plugLock(plugMutex_);
    // A joinable thread is what marks the port as plugged, here and in Unplug.
    if (ioThread_.joinable()) return true;
    VirtualHidDirectory* directory = VirtualHidDirectory::Get();
    if (!directory) {
        if (why) *why = L"the virtual device directory cannot be opened";
        return false;
    }

    // The count rises even when the pipe cannot be created, so a retry uses a new name.
    const std::wstring pipeName = PipeName(record_.serial, ++plugCount_);
    // One instance: a second host cannot connect while one has the device open. The first of its
    // name, or none: a pipe of that name that another program made first is not joined. Open to
    // this account and the administrators only: the reports are nobody else's.
    DWORD error = 0;
    UniqueFileHandle pipe = platform::win::CreatePrivatePipe(pipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                                             PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                                             kPipeBufferBytes, kPipeBufferBytes, &error);
    // Manual reset, so that once set it stays signalled for each later check in ServePipe and
    // AwaitIo.
    UniqueKernelHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!pipe || !stop) {
        if (why) {
            *why = L"cannot create the device's pipe " + pipeName + L" (error " + std::to_wstring(error) + L")";
            if (platform::win::PipeNameTaken(error)) {
                *why += L": another program has taken its name";
            }
        }
        return false;
    }
    // The I/O thread works on this raw handle without taking pipeMutex_. That holds only because
    // Unplug joins the thread before it resets pipe_.
    const HANDLE pipeHandle = pipe.get();
    {
        std::lock_guard<std::mutex> pipeLock(pipeMutex_);
        pipe_ = std::move(pipe);
        hostConnected_ = false;
    }
    hostChanged_.notify_all();
    stop_ = std::move(stop);
    ioThread_ = std::thread(&VirtualHidPort::ServePipe, this, pipeHandle, stop_.get());

    record_.pipeName = pipeName;
    record_.present = true;
    // The directory and the notice follow the creation of the pipe, so a host that reacts to the
    // arrival at once finds something to open.
    directory->SetPresent(record_.serial, true, pipeName);
    BroadcastVirtualDeviceChange(true, record_.interfacePath);
    return true;
}

void VirtualHidPort::Unplug() {
    std::lock_guard<std::mutex> plugLock(plugMutex_);
    if (!ioThread_.joinable()) return;
    ::SetEvent(stop_.get());
    // Must come before the pipe is closed, and without pipeMutex_, which the thread may need in
    // SetHost to finish. The output handler runs on this same thread, so it must not call Unplug
    // or destroy the port.
    ioThread_.join();
    stop_.reset();
    {
        // A sender holds this lock for its whole write, so unplugging can wait here as long as
        // that write's time-out.
        std::lock_guard<std::mutex> pipeLock(pipeMutex_);
        // Like pulling the cable: whatever the host has not read yet is gone.
        ::DisconnectNamedPipe(pipe_.get());
        pipe_.reset();
        hostConnected_ = false;
    }
    hostChanged_.notify_all();
    record_.pipeName.clear();
    record_.present = false;
    if (VirtualHidDirectory* directory = VirtualHidDirectory::Get()) directory->SetPresent(record_.serial, false, L"");
    BroadcastVirtualDeviceChange(false, record_.interfacePath);
}

bool VirtualHidPort::IsPlugged() const {
    std::lock_guard<std::mutex> pipeLock(pipeMutex_);
    return pipe_.valid();
}

bool VirtualHidPort::HasHost() const {
    std::lock_guard<std::mutex> pipeLock(pipeMutex_);
    return pipe_.valid() && hostConnected_;
}

bool VirtualHidPort::WaitForHost(bool present, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> pipeLock(pipeMutex_);
    // An unplugged port counts as having no host, so waiting for absence succeeds at once on it.
    return hostChanged_.wait_for(pipeLock, timeout, [&] { return (pipe_.valid() && hostConnected_) == present; });
}

bool VirtualHidPort::SetHost(bool connected) {
    {
        std::lock_guard<std::mutex> pipeLock(pipeMutex_);
        hostConnected_ = connected;
        // Disconnecting returns the single pipe instance to a state in which ConnectNamedPipe can
        // accept the next host.
        if (!connected && pipe_) ::DisconnectNamedPipe(pipe_.get());
    }
    hostChanged_.notify_all();
    return true;
}

VirtualHidPort::SendResult VirtualHidPort::SendInputReport(const uint8_t* payload, size_t length, DWORD timeoutMs) {
    const size_t reportLength = record_.caps.inputReportLength;
    // The first test also keeps the subtraction from wrapping at length 0. A declared length of 64
    // leaves room for 63 payload bytes after the ID.
    if (reportLength < 2 || length > reportLength - 1) return SendResult::Failed;
    std::vector<uint8_t> report(reportLength, 0);
    report[0] = record_.caps.reportId;
    if (length > 0) std::memcpy(report.data() + 1, payload, length);

    UniqueKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) return SendResult::Failed;

    std::lock_guard<std::mutex> pipeLock(pipeMutex_);
    if (!pipe_) return SendResult::Unplugged;
    if (!hostConnected_) return SendResult::NotOpen;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    DWORD written = 0;
    BOOL ok = ::WriteFile(pipe_.get(), report.data(), static_cast<DWORD>(report.size()), &written, &overlapped);
    if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
        // CancelIo affects only I/O issued by the calling thread, so the I/O thread's pending read
        // goes on. The blocking GetOverlappedResult then keeps the buffer and OVERLAPPED alive
        // until the write has ended. A write that completed just before the cancel still counts as
        // Sent; a cancelled one ends as Failed.
        if (::WaitForSingleObject(done.get(), timeoutMs) != WAIT_OBJECT_0) ::CancelIo(pipe_.get());
        ok = ::GetOverlappedResult(pipe_.get(), &overlapped, &written, TRUE);
    }
    if (ok) return written == report.size() ? SendResult::Sent : SendResult::Failed;
    switch (::GetLastError()) {
        case ERROR_BROKEN_PIPE:  // the host has closed the device; the I/O thread will see it too
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED: return SendResult::NotOpen;
        default: return SendResult::Failed;
    }
}

// Alternates between waiting for a host and reading its reports until stop is set. Returning in
// mid-wait leaves hostConnected_ as it is, because Unplug clears it after the join.
void VirtualHidPort::ServePipe(HANDLE pipe, HANDLE stop) {
    UniqueKernelHandle ioEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ioEvent) return;
    std::vector<uint8_t> buffer(kPipeBufferBytes);
    std::vector<uint8_t> report;

    while (!Stopped(stop)) {
        // Wait for a host to open the device.
        OVERLAPPED overlapped{};
        overlapped.hEvent = ioEvent.get();
        ::ResetEvent(ioEvent.get());
        // A host may connect between the pipe's creation and this call. That shows as a failure
        // with ERROR_PIPE_CONNECTED, so all forms of success are folded into that one status.
        DWORD status = ::ConnectNamedPipe(pipe, &overlapped) ? ERROR_PIPE_CONNECTED : ::GetLastError();
        if (status == ERROR_IO_PENDING) {
            if (!AwaitIo(pipe, overlapped, stop)) return;
            DWORD ignored = 0;
            status = ::GetOverlappedResult(pipe, &overlapped, &ignored, FALSE) ? ERROR_PIPE_CONNECTED : ::GetLastError();
        }
        if (status != ERROR_PIPE_CONNECTED) {
            // The host came and went before we saw it (ERROR_NO_DATA), or something odd: reset
            // the instance and listen again, without spinning.
            SetHost(false);
            if (Stopped(stop, status == ERROR_NO_DATA ? 0 : 10)) return;
            continue;
        }
        SetHost(true);

        // Take output reports until the host closes the device.
        report.clear();
        for (;;) {
            overlapped = OVERLAPPED{};
            overlapped.hEvent = ioEvent.get();
            ::ResetEvent(ioEvent.get());
            DWORD count = 0;
            BOOL ok = ::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &count, &overlapped);
            DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
            if (error == ERROR_IO_PENDING) {
                if (!AwaitIo(pipe, overlapped, stop)) return;
                ok = ::GetOverlappedResult(pipe, &overlapped, &count, FALSE);
                error = ok ? ERROR_SUCCESS : ::GetLastError();
            }
            if (!ok && error != ERROR_MORE_DATA) break;  // the host closed the device
            // ERROR_MORE_DATA means the message outgrew the buffer, so the piece is kept and the
            // loop reads on. For a 70000-byte message a pending read yields 65536 bytes and the
            // next one the remaining 4464.
            report.insert(report.end(), buffer.begin(), buffer.begin() + count);
            if (ok) {  // the whole pipe message: one report
                // Called without pipeMutex_, so the handler may itself call SendInputReport. No
                // further report is read until it returns, and an empty message is not passed on.
                if (!report.empty() && onOutputReport_) onOutputReport_(report);
                report.clear();
            }
        }
        SetHost(false);
    }
}

}  // namespace platform::hid
