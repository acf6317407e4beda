// An input error: a broken message from the scanner. The application answers "clear" or
// "continue" through the response of "SOError".
#pragma once

#include "service_object/events/OPOSEvent.h"

#include <cstdint>

// The three figures an error event hands to "SOError".
struct ErrorReport {
    int32_t resultCode;
    int32_t resultCodeExtended;
    int32_t errorLocus;

    bool operator==(const ErrorReport& other) const noexcept {
        return resultCode == other.resultCode && resultCodeExtended == other.resultCodeExtended &&
               errorLocus == other.errorLocus;
    }
};

class OPOSErrorEvent : public OPOSInputEvent {
public:
    OPOSErrorEvent(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus) noexcept
        : resultCode_(resultCode), resultCodeExtended_(resultCodeExtended), errorLocus_(errorLocus) {}
    explicit OPOSErrorEvent(const ErrorReport& report) noexcept
        : OPOSErrorEvent(report.resultCode, report.resultCodeExtended, report.errorLocus) {}

    // False (consumed without a call) for a locus other than input or input data.
    bool Prepare(OPOSEventManager& manager) override;
    // Input data (labels wait): offers "continue"; a "clear" answer clears the input and ends
    // the error state. Input (nothing waits): offers "clear", clears unless told otherwise,
    // and ends the error state whatever the answer.
    bool Fire(OPOSEventManager& manager) override;

    int32_t GetResultCode() const noexcept { return resultCode_; }
    int32_t GetResultCodeExtended() const noexcept { return resultCodeExtended_; }
    int32_t GetErrorLocus() const noexcept { return errorLocus_; }

    bool Reports(const ErrorReport& report) const override {
        return report == ErrorReport{resultCode_, resultCodeExtended_, errorLocus_};
    }

private:
    const int32_t resultCode_;
    const int32_t resultCodeExtended_;
    const int32_t errorLocus_;
};
