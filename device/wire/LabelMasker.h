// Masks the labels in the scanner's byte stream, report by report, for a wire log that may be
// handed to others: every label character becomes one fixed character of its class (digits '0',
// letters 'X', other printable or 8-bit bytes '*'), control bytes stay (they separate fields
// of GS1 data, and a zero byte ends the text the host parses). What stays as it was: the message
// framing, every other element, DLen, and the first kCodeLength characters of the DMain element
// (the symbology code), so that a replay of the masked log takes the same paths with labels of
// the same lengths and types.
//
// The stream is fed as the host sees it: each input report's payload, trailing zeros stripped.
// A message may be cut anywhere between reports, so the state runs on from one report to the
// next; it is a handful of bytes, and each byte is looked at at most twice. A label ends at its
// closing tag "</DMain>" or where a new message begins ("<MX><MType>": a message broken off);
// a "<MX>" followed by anything else is label and masked. Where a report ends inside what may
// be one of those ("</DMain>", "<MX><MT..."), those few bytes are written as they are, since
// the next report decides what they were: at most ten bytes of a label that spells a prefix of
// them go unmasked.
// Portable; one connection's masker belongs to whoever holds that connection's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace device::wire {

class LabelMasker {
public:
    static constexpr size_t kCodeLength = 3;

    // Masks one report's payload in place, continuing from the reports before it.
    void Mask(char* bytes, size_t count) noexcept;
    // A new connection: the stream starts afresh.
    void Reset() noexcept { *this = LabelMasker(); }

private:
    enum class State { Outside, Value };
    void ValueByte(char& byte) noexcept;

    State state_ = State::Outside;
    size_t openMatched_ = 0;  // Outside: characters of "<DMain>" matched so far
    size_t codeLeft_ = 0;     // Value: symbology code characters still to keep
    // Value: the characters of a possible closing tag seen so far ('<' first), and how many of
    // them came in earlier reports (written as they were); the rest lie right in front of the
    // byte being looked at.
    char tag_[12] = {};
    size_t tagLength_ = 0;
    size_t tagCarried_ = 0;
};

// The character a label character becomes.
char MaskedCharacter(char c) noexcept;
// A whole label masked as the masker masks it (the symbology code not included): what a test
// expects a masked replay to deliver.
std::string MaskedLabel(std::string_view label);
// A scanned text (symbology code first) as any log line shows it: the code kept and the label
// masked as above, unless the installed log's LogWire is 2 (platform::diag::LabelsInClear). The
// one formatter of a label for every line that carries one, so that LogWire 1 keeps labels out
// of the whole log, not only of the wire lines.
std::string LabelForLog(std::string_view text);

}  // namespace device::wire
