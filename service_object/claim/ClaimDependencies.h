// What a claim session is given by the service object that embeds it: how to assemble the
// device stack of a device name (its scanner and hot-plug monitor), how to wait for the event thread on the caller's thread, where the
// device texts go, and the timings. Portable.
#pragma once

#include "device/MorvanDevice.h"
#include "service_object/claim/HotPlugMonitor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

struct ClaimTimings {
    // How long an arrival keeps trying to open the scanner, and the pause between tries.
    std::chrono::milliseconds arrivalWindow{3000};
    std::chrono::milliseconds arrivalRetry{500};
};

// One claim's scanner and monitor, made from its device name's settings.
struct DeviceStack {
    // A new, unopened scanner. Called by the claim and by every arrival; may return nullptr.
    std::function<std::unique_ptr<MorvanHardware::MorvanDevice>()> createScanner;

    // The monitor for the opened scanner, or nullptr when it cannot be watched (then the
    // claim goes on without hot-plug handling). May be left empty.
    std::function<std::unique_ptr<HotPlugMonitor>(MorvanHardware::MorvanDevice& scanner)> createMonitor;
};

struct ClaimDependencies {
    // Called once as each claim begins, on the claiming thread, with the device name the service
    // object was opened with: reads that name's settings once and returns the stack that claim
    // and its arrivals use. The one place the device stack is assembled.
    std::function<DeviceStack(std::u16string_view deviceName)> assembleDeviceStack;

    // Returns once the event thread has ended, joined; ended turns true as the thread's last
    // act. When the control object raises its events on the caller's thread synchronously, the
    // wait must keep handling the messages sent to this thread, or the event thread could
    // never finish its call. Empty: a plain join.
    std::function<void(std::thread& thread, const std::atomic<bool>& ended)> joinEventThread;

    // While the event thread is inside a control call, a release on another thread asks this:
    // true when the calling thread may itself be running the application's handler of that
    // call (a control object that raises its events on the caller's thread through a sent
    // message makes InSendMessage true there). Then the release cannot wait for the event
    // thread and cuts it off instead; otherwise it waits, and the call in flight is finished
    // before the release returns, so nothing reaches the application afterwards. Empty: every
    // control call in progress counts as possibly the caller's own.
    std::function<bool()> callerInsideControlCall;

    // Stores DeviceName and DeviceDescription (already cut to their limits). Called with
    // membersLock held, from the caller's thread, the reader thread (AutoDisable) or the event
    // thread (a release from a handler): it only stores.
    std::function<void(std::u16string_view name, std::u16string_view description)> storeDeviceTexts;

    // Something each event thread holds from its start until everything it used has gone: it may
    // outlive the session after a release from inside an event handler, and a COM server keeps
    // its module loaded with it (DllCanUnloadNow). May be left empty.
    std::function<std::shared_ptr<void>()> holdWhileEventThreadRuns;

    // Called on the hot-plug thread as each arrival (arrival true) or removal handler starts
    // (running true) and ends (running false), for tests that count the handlers or hold one.
    // May be left empty.
    std::function<void(bool arrival, bool running)> observeHotPlugHandler;

    // Made on the event thread as its first act and let go once the claim's objects it may
    // destroy have gone: on Windows its membership of the multithreaded apartment, which its
    // calls of the control object's IDispatch need. May be left empty.
    std::function<std::shared_ptr<void>()> enterEventThread;

    ClaimTimings timings;
};
