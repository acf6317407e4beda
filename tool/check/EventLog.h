// The events a control raised, as its handler on the control thread saw them, for the checks on
// the main thread to wait for. A data event carries what the handler read inside it (that is
// where UnifiedPOS says DataEventEnabled is already false and the scan properties are set).
#pragma once

#include "platform/sync/ConditionVariable.h"
#include "platform/sync/Mutex.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tool::check {

struct RecordedEvent {
    enum class Kind { Data, Error, Status, DirectIO };
    Kind kind = Kind::Data;
    long number = 0;                 // Data: status; Error: ResultCode; Status: its data; DirectIO: event number
    // Data events, read inside the handler:
    BOOL dataEventEnabled = FALSE;
    std::wstring scanData;
    std::wstring scanDataLabel;
    long scanDataType = 0;
    std::wstring readFailure;        // a read inside the handler failed: why
};

const wchar_t* KindName(RecordedEvent::Kind kind);

class EventLog {
public:
    // More events than this (a service object raising without end) are counted, not kept.
    static constexpr size_t kMaxEvents = 10000;

    void Add(RecordedEvent event);
    size_t Count() const;
    std::vector<RecordedEvent> Since(size_t index) const;
    size_t Dropped() const;
    // Waits until ready(events so far) holds or timeoutMs passes; returns ready's last answer.
    bool WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& ready, DWORD timeoutMs) const;

private:
    mutable platform::sync::Mutex lock_;  // guards events_ and dropped_
    mutable platform::sync::ConditionVariable added_;
    std::vector<RecordedEvent> events_;
    size_t dropped_ = 0;
};

}  // namespace tool::check
