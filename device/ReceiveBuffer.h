// The reader's receive buffer: bytes from the scanner in arrival order, and the rules that cut
// the scanner's data messages out of them. Portable and free of time and threads, so that the
// reader thread and the stream fuzzer run the same code.
//
// The rules, front of the buffer first:
//  1. A complete data message (stray bytes without "<" in front of it included) is cut out;
//     its label, or an empty text when its length field does not match, goes to the batch.
//  2. A complete message that is not scanner data (a command answer that came too late) is
//     dropped alone.
//  3. Garbage. When the front cannot be cut out, the bytes up to a later envelope start "<MX>"
//     from which a complete message stands in the buffer are skipped. They can never become a
//     message: the parser closes an envelope at its first "</MX>", which is already there.
//     Likewise, a message cut out by rule 1 with a wrong length, or by rule 2, that has a later
//     envelope start inside it where a complete data message with a matching length begins
//     (a message broken off, then a whole scan) gives up only the bytes in front of that start.
//  4. A full buffer from which nothing can be cut: the bytes in front of the last envelope
//     start are skipped, or all of them when there is none (a message longer than the buffer).
// Skipped bytes are reported as one empty text (an input error) per run of garbage: the run
// ends when a message is cut out or when the buffer is discarded. A well-formed stream never
// meets rules 3 and 4 (a cut message waits for its rest exactly as before), and the rule 3
// split of a message needs a length that does not match, which a well-formed stream never has.
//
// The work is linear in the input, whatever the scanner sends. A message ends at the first
// envelope end behind its start, so whether the bytes from a given start form a message is
// settled once that end is there and never changes: the rules run only when a new envelope end
// has come in, a start judged once is not judged again, and a start whose envelope would begin
// with another start is judged without parsing. Of the starts in front of one envelope end,
// the last is always parsed (those texts never overlap); each earlier one holds another start
// inside its envelope (only a label with "<MX>" in it does that) and is parsed only while a
// budget earned by the bytes received lasts. A stream built to make the search costly thus
// costs about what plain garbage costs; the price is that, under such a stream, a label that
// itself holds "<MX>" may be taken for garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/diag/ThrottledLine.h"
#include "protocol/IDataInput.h"

namespace MorvanHardware {

class ReceiveBuffer {
public:
    static constexpr size_t kSize = 8192;

    // Uses input, does not own it.
    explicit ReceiveBuffer(IDataInput& input);

    // Where the next bytes go, and how many fit.
    uint8_t* WriteArea() noexcept { return bytes_.data() + fill_; }
    size_t Room() const noexcept { return kSize - fill_; }
    size_t Fill() const noexcept { return fill_; }

    // count bytes were stored at WriteArea(): cuts out what it can and appends the texts.
    void Received(size_t count, std::vector<std::string>& texts);
    // Bytes were lost in front of the ones that come next (a store overflowed): one input error,
    // unless the current run of garbage has been reported already.
    void Lost(size_t count, std::vector<std::string>& texts);
    // The scanner went quiet, or a command could wait no longer (why, for the log). Bytes left
    // that never became a message go, reported as one empty text unless their run has been
    // reported already; later garbage is a new run.
    void DiscardBroken(std::vector<std::string>& texts, const char* why = "scanner quiet");
    // A command could wait no longer for the rest of a message: the bytes held go, reported as
    // one empty text; the rest, when it comes, belongs to the same run and is not reported again.
    void GiveUpForCommand(std::vector<std::string>& texts);
    void Reset();

    // Bytes of text handed to the message parser so far: the measure of the parsing work.
    uint64_t ParsedBytes() const noexcept { return parsedBytes_; }

    // What the parser may read for each byte received, and the most it may save up.
    static constexpr size_t kParseBudgetPerByte = 8;
    static constexpr size_t kParseBudgetMax = 4 * kSize;

private:
    void Extract(std::vector<std::string>& texts);
    // The text at offset: up to the first zero byte, the end of the first envelope end behind
    // offset, or the end of the fill, whichever comes first. Nothing behind that envelope end
    // can belong to a message that starts at offset.
    std::string TextAt(size_t offset) const;
    // Where the first envelope end at or after offset begins; fill_ if none.
    size_t EnvelopeEndFrom(size_t offset) const;
    // Offset of the first envelope start after offset from which a complete message stands;
    // 0 if none.
    size_t NextMessageStart(size_t offset);
    // Whether a complete message stands at offset of text, length being up to its envelope end;
    // lastStart: no other start lies in front of that end.
    bool Judge(const char* text, size_t offset, size_t length, bool lastStart);
    // Inside a message of length end at the front of text: the offset of a later envelope start
    // where a complete data message with a matching length begins and ends at end; 0 if none
    // (an earlier start that the budget does not cover counts as none).
    size_t EmbeddedDataMessage(const std::string& text, size_t end);
    // Whether the envelope opened at offset begins with another envelope start: such an
    // element cannot close before the first envelope end, so it is no message.
    bool OpensWithAnotherStart(const char* text, size_t offset, size_t length) const;
    // Takes bytes of parsing from the budget, if it covers them.
    bool Afford(size_t bytes);
    void ReportGarbage(std::vector<std::string>& texts);
    void Drop(size_t count);
    static void CountLine(platform::diag::ThrottledLine& line, size_t bytes) noexcept;

    IDataInput& input_;
    std::vector<uint8_t> bytes_;  // received bytes, zero-filled behind them
    size_t fill_ = 0;
    bool garbageReported_ = false;  // the current run of skipped bytes has its input error
    // No envelope end begins before this offset that the rules have not seen: until one comes
    // in behind it, nothing new can be cut out.
    size_t endsSeenUpTo_ = 0;
    // The front could not be cut out and no start before this offset (behind the front)
    // begins a message; both stay so until bytes are dropped.
    bool frontJudged_ = false;
    size_t startsJudgedUpTo_ = 0;
    size_t budget_ = 0;  // bytes the parser may still read for starts other than the last
    uint64_t parsedBytes_ = 0;
    // What happens to bad input is logged at most once a second each (the detail: how many
    // bytes), so that a scanner sending garbage at its report rate cannot flood the log.
    platform::diag::ThrottledLine garbageLines_{platform::diag::Level::Info, "reader", "garbage skipped"};
    platform::diag::ThrottledLine brokenLines_{platform::diag::Level::Info, "reader",
                                               "a broken message skipped"};
    platform::diag::ThrottledLine lateAnswerLines_{platform::diag::Level::Info, "reader", "a late answer dropped"};
    platform::diag::ThrottledLine fullLines_{platform::diag::Level::Error, "reader",
                                             "receive buffer full without a whole message, bytes dropped"};
    platform::diag::ThrottledLine lostLines_{platform::diag::Level::Error, "reader",
                                             "input lost: the pending input was full"};
};

}  // namespace MorvanHardware
