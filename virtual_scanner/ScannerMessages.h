// The bytes the virtual scanner puts on the link, and the host's bytes it takes off it.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace virtual_scanner {

// "<MX><MType>2</MType><DLen>n</DLen><DMain>text</DMain></MX>", n = length of text + lengthError.
std::string DataMessage(const std::string& text, int lengthError = 0);

// A message cut into report payloads: at least `parts` pieces (as many as it has bytes, at most),
// and as many more as it takes for none to exceed payloadCapacity; sizes differ by one at most,
// larger ones first. Empty for an empty message or a capacity of 0.
std::vector<std::string> SplitIntoReports(const std::string& message, size_t payloadCapacity, unsigned parts);

// "3C4D58" -> bytes. Pairs of hexadecimal digits, either case, no separators.
std::optional<std::string> ParseHexBytes(const std::string& text);

// The payload of a HID report: without the report ID byte, cut at the first zero byte (the
// message form has no zero byte; the rest of a report is fill).
std::string ReportPayload(const std::vector<uint8_t>& report);

// Joins the host's report payloads and hands out whole request messages, each with any bytes
// that came in front of it. An envelope that ends without parsing is dropped; text that has not
// become a message after kMaxPending bytes is thrown away, so that garbage cannot block the
// link for good.
class RequestAssembler {
public:
    static constexpr size_t kMaxPending = 4096;

    void Add(const std::string& bytes);
    std::optional<std::string> Next();
    size_t Pending() const { return pending_.size(); }

private:
    std::string pending_;
};

}  // namespace virtual_scanner
