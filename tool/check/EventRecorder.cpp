/*
 * Turns each callback into a RecordedEvent and appends it to the EventLog. Only the data handler
 * goes back to the control, because what it reads has to be taken while the event is being
 * handled.
 */
#include "tool/check/EventRecorder.h"

#include "platform/com/ComError.h"

namespace tool::check {

void EventRecorder::OnDataEvent(long status) {
    RecordedEvent event;
    event.kind = RecordedEvent::Kind::Data;
    event.number = status;
    // A failing read is part of what the checks judge, never a reason to lose the event.
    try {
        // The reads share one try, so the first to throw leaves the later fields at their
        // defaults: if GetScanData fails, dataEventEnabled is kept and scanDataLabel stays empty.
        event.dataEventEnabled = control_.GetDataEventEnabled();
        event.scanData = control_.GetScanData();
        event.scanDataLabel = control_.GetScanDataLabel();
        event.scanDataType = control_.GetScanDataType();
    } catch (const platform::com::ComError& error) {
        event.readFailure = error.Text();
    }
    log_.Add(std::move(event));
}

void EventRecorder::OnDirectIOEvent(long eventNumber, long&, std::wstring_view) {
    RecordedEvent event;
    event.kind = RecordedEvent::Kind::DirectIO;
    event.number = eventNumber;
    log_.Add(std::move(event));
}

void EventRecorder::OnErrorEvent(long resultCode, long, long, long&) {
    RecordedEvent event;
    event.kind = RecordedEvent::Kind::Error;
    event.number = resultCode;
    log_.Add(std::move(event));
}

void EventRecorder::OnStatusUpdateEvent(long data) {
    RecordedEvent event;
    event.kind = RecordedEvent::Kind::Status;
    event.number = data;
    log_.Add(std::move(event));
}

}  // namespace tool::check
