#include "virtual_scanner/ConsoleInput.h"

#include "platform/diag/Guarded.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>

namespace virtual_scanner {

struct ConsoleInput::Shared {
    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::deque<Item> waiting;
    bool readingOver = false;  // quit or the end was read: the reader reads no more
    bool lastTaken = false;    // the main thread has taken quit or the end
    bool closed = false;       // the destructor has begun: onEnd must not run
    std::function<void()> onEnd;
};

namespace {

bool IsQuit(const std::string& line) { return line == "quit"; }

// One line of standard input, at most kMaxLineBytes kept; false at the end of input.
bool ReadLine(std::string* line, bool* tooLong) {
    line->clear();
    *tooLong = false;
    int c = 0;
    bool any = false;
    while ((c = std::cin.get()) != std::char_traits<char>::eof() && c != '\n') {
        any = true;
        if (line->size() < ConsoleInput::kMaxLineBytes) {
            *line += static_cast<char>(c);
        } else {
            *tooLong = true;
        }
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any || c == '\n';
}

void Read(ConsoleInput::Shared& shared) {
    using Kind = ConsoleInput::Item::Kind;
    std::string line;
    bool tooLong = false;
    for (;;) {
        const bool read = ReadLine(&line, &tooLong);
        const bool last = !read || (!tooLong && IsQuit(line));
        std::unique_lock<std::mutex> lock(shared.lock);
        ConsoleInput::Item item;
        item.kind = !read ? Kind::End : tooLong ? Kind::TooLong : Kind::Line;
        if (item.kind == Kind::Line) item.line = line;
        if (!last && shared.waiting.size() >= ConsoleInput::kMaxWaiting) {
            if (shared.waiting.back().kind != Kind::TooMany) shared.waiting.push_back({Kind::TooMany, {}, 0});
            ++shared.waiting.back().count;
        } else {
            shared.waiting.push_back(std::move(item));  // quit and the end always find room
        }
        if (last) shared.readingOver = true;
        shared.changed.notify_all();
        if (!last) continue;
        // The commands before it get kEndGrace; then onEnd cuts them short.
        if (shared.changed.wait_for(lock, ConsoleInput::kEndGrace, [&] { return shared.lastTaken || shared.closed; })) {
            return;
        }
        // Run without the lock, but the destructor joins this thread (readingOver is set) before
        // what onEnd touches goes.
        lock.unlock();
        shared.onEnd();
        return;
    }
}

}  // namespace

ConsoleInput::ConsoleInput(std::function<void()> onEnd) : shared_(std::make_shared<Shared>()) {
    shared_->onEnd = std::move(onEnd);
    // Standard input is read on another thread than the one that answers on standard output:
    // the tie would flush the answers from the reader's thread.
    std::cin.tie(nullptr);
    reader_ = std::thread([shared = shared_] {
        if (!platform::diag::RunGuarded("scanner", "console input", [&] { Read(*shared); })) {
            std::fprintf(stderr, "virtual scanner: reading standard input failed\n");
            std::lock_guard<std::mutex> lock(shared->lock);
            shared->waiting.push_back({Item::Kind::End, {}, 0});
            shared->readingOver = true;
            shared->changed.notify_all();
        }
    });
}

ConsoleInput::~ConsoleInput() {
    bool over = false;
    {
        std::lock_guard<std::mutex> lock(shared_->lock);
        shared_->closed = true;
        over = shared_->readingOver;
    }
    shared_->changed.notify_all();
    if (over) {
        reader_.join();
    } else {
        reader_.detach();  // blocked in a read; it finds closed set if the read ever returns
    }
}

ConsoleInput::Item ConsoleInput::Next() {
    std::unique_lock<std::mutex> lock(shared_->lock);
    shared_->changed.wait(lock, [&] { return !shared_->waiting.empty(); });
    Item item = std::move(shared_->waiting.front());
    shared_->waiting.pop_front();
    if (item.kind == Item::Kind::End || (item.kind == Item::Kind::Line && IsQuit(item.line))) {
        shared_->lastTaken = true;
        shared_->changed.notify_all();
    }
    return item;
}

}  // namespace virtual_scanner
