// The process's log and the calls that write to it.
#include "platform/diag/Log.h"

#include "platform/diag/ProcessLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform::diag {
namespace {

std::mutex installLock;          // guards installed
std::weak_ptr<Logger> installed;
Logger* installedRaw = nullptr;  // guarded by installLock: which log the deleter uninstalls
// The installed log's level, read without the lock so that a line nobody wants costs nothing.
std::atomic<int> installedLevel{0};
// The installed log's wire mode where its level records it (Off otherwise), read likewise.
std::atomic<int> installedWire{0};
// Whether the installed log's LogWire is 2, whatever its level, read likewise.
std::atomic<bool> installedLabelsInClear{false};

std::shared_ptr<Logger> Installed() {
    std::lock_guard<std::mutex> guard(installLock);
    return installed.lock();
}

void Uninstall(Logger* logger) {
    std::lock_guard<std::mutex> guard(installLock);
    if (installedRaw != logger) return;
    installedRaw = nullptr;
    installedLevel.store(0, std::memory_order_relaxed);
    installedWire.store(0, std::memory_order_relaxed);
    installedLabelsInClear.store(false, std::memory_order_relaxed);
}

void Write(Level level, const char* subsystem, const char* format, va_list args) noexcept {
    if (!Enabled(level)) return;
    std::shared_ptr<Logger> logger = Installed();
    if (!logger) return;
    char text[512];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) {
        logger->Submit(level, subsystem, format);
    } else if (static_cast<size_t>(length) < sizeof text) {
        logger->Submit(level, subsystem, std::string_view(text, static_cast<size_t>(length)));
    } else {
        try {
            std::string longer(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(longer.data(), longer.size(), format, again);
            longer.pop_back();
            logger->Submit(level, subsystem, longer);
        } catch (...) {  // no memory for it: the first part still tells something
            logger->Submit(level, subsystem, std::string_view(text, sizeof text - 1));
        }
    }
    va_end(again);
}

}  // namespace

std::shared_ptr<Logger> AcquireProcessLog(const std::function<std::unique_ptr<Logger>()>& make) {
    std::lock_guard<std::mutex> guard(installLock);
    if (std::shared_ptr<Logger> live = installed.lock()) return live;
    std::unique_ptr<Logger> made = make();
    if (!made) return nullptr;
    const int level = static_cast<int>(made->level());
    // The deleter runs outside installLock: the holder that lets go last is never inside it.
    std::shared_ptr<Logger> logger(made.release(), [](Logger* gone) {
        Uninstall(gone);
        delete gone;
    });
    installed = logger;
    installedRaw = logger.get();
    installedLevel.store(level, std::memory_order_relaxed);
    installedWire.store(level >= static_cast<int>(Level::Info) ? static_cast<int>(logger->wire()) : 0,
                        std::memory_order_relaxed);
    installedLabelsInClear.store(logger->wire() == WireMode::Unmasked, std::memory_order_relaxed);
    return logger;
}

bool FlushProcessLog(std::chrono::milliseconds limit) {
    std::shared_ptr<Logger> logger = Installed();
    return !logger || logger->Flush(limit);
}

bool Enabled(Level level) noexcept {
    return level != Level::Off && static_cast<int>(level) <= installedLevel.load(std::memory_order_relaxed);
}

WireMode CurrentWireMode() noexcept {
    return static_cast<WireMode>(installedWire.load(std::memory_order_relaxed));
}

bool LabelsInClear() noexcept { return installedLabelsInClear.load(std::memory_order_relaxed); }

void LogText(Level level, const char* subsystem, std::string_view text) noexcept {
    if (!Enabled(level)) return;
    if (std::shared_ptr<Logger> logger = Installed()) logger->Submit(level, subsystem, text);
}

#define MORVANTIX_DIAG_WRITE(level)             \
    va_list args;                               \
    va_start(args, format);                     \
    Write(level, subsystem, format, args);      \
    va_end(args)

void Log(Level level, const char* subsystem, const char* format, ...) noexcept { MORVANTIX_DIAG_WRITE(level); }
void Error(const char* subsystem, const char* format, ...) noexcept { MORVANTIX_DIAG_WRITE(Level::Error); }
void Info(const char* subsystem, const char* format, ...) noexcept { MORVANTIX_DIAG_WRITE(Level::Info); }
void Trace(const char* subsystem, const char* format, ...) noexcept { MORVANTIX_DIAG_WRITE(Level::Trace); }

#undef MORVANTIX_DIAG_WRITE

}  // namespace platform::diag
