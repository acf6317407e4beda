// The handler of one control's events on the control thread: records each event in an EventLog,
// a data event with what the handler reads inside it (DataEventEnabled, ScanData, ScanDataLabel,
// ScanDataType). It answers nothing and changes nothing: an ErrorEvent keeps the response the
// control proposed.
#pragma once

#include "opos_client/COposScanner.h"
#include "opos_client/ScannerEvents.h"
#include "tool/check/EventLog.h"

namespace tool::check {

class EventRecorder final : public opos_client::ScannerEvents {
public:
    EventRecorder(opos_client::COposScanner& control, EventLog& log) : control_(control), log_(log) {}

    void OnDataEvent(long status) override;
    void OnDirectIOEvent(long eventNumber, long& data, std::wstring_view text) override;
    void OnErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long& errorResponse) override;
    void OnStatusUpdateEvent(long data) override;

private:
    opos_client::COposScanner& control_;
    EventLog& log_;
};

}  // namespace tool::check
