// The virtual scanner's standard input, read on a thread of its own, so that "quit" and the end
// of input are seen while a command is still being carried out. The commands before them are
// carried out in order as always; when they have not all been taken within kEndGrace, onEnd runs
// (the program stops the scanner, which ends their waits at once), so that the program ends
// within a second or two whatever it was doing.
//
// Bounded: a line is at most kMaxLineBytes (a longer one is answered as refused), and at most
// kMaxWaiting lines wait for the main thread; lines that come while they do are counted and
// answered as refused in their place, so that answers keep the order of the commands and the
// reader keeps reading (and sees "quit") however fast input comes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace virtual_scanner {

class ConsoleInput {
public:
    static constexpr size_t kMaxLineBytes = 65536;
    static constexpr size_t kMaxWaiting = 256;
    static constexpr std::chrono::milliseconds kEndGrace{1000};

    struct Item {
        enum class Kind { Line, TooLong, TooMany, End } kind = Kind::End;
        std::string line;  // Line: without its line end ("quit" is the last Line)
        size_t count = 0;  // TooMany: how many lines found the queue full
    };

    // onEnd runs at most once, on the reader's thread, never after the destructor has begun.
    explicit ConsoleInput(std::function<void()> onEnd);
    // Joins the reader once it has read its last line; one still reading is left to the end of
    // the process (it touches nothing but its own shared state then).
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // The next item, waiting for it; after "quit" or End nothing more comes.
    Item Next();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::thread reader_;
};

}  // namespace virtual_scanner
