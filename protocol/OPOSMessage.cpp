/*
 * Encodes and decodes flat tagged messages. Decoding makes two passes over the same text:
 * ScanElements records the key of each complete top-level element, then ExtractValues searches for
 * each recorded key and cuts out its value. fields_ holds the values and keyOrder_ the order of
 * insertion. Both must name the same keys, because ToString walks keyOrder_ and reads the map with
 * at(), which throws on a missing key.
 */
#include "protocol/OPOSMessage.h"

#include <cstdlib>
#include <cstring>

namespace Communication::OPOS {

namespace {

// The wire text ends at the first NUL: reports are zero-filled after the message.
std::string UpToNul(std::string text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

std::string OPOSMessage::OpenTag(const std::string& name) { return "<" + name + ">"; }

std::string OPOSMessage::CloseTag(const std::string& name) { return "</" + name + ">"; }

bool OPOSMessage::AddField(const std::string& key, const std::string& value) {
    // The order list grows only once the map has accepted the key, so a duplicate cannot be
    // written twice.
    if (!fields_.emplace(key, value).second) return false;
    keyOrder_.push_back(key);
    return true;
}

bool OPOSMessage::AddIntField(const std::string& key, int32_t number) {
    return AddField(key, std::to_string(number));
}

bool OPOSMessage::HasField(const std::string& key) const { return fields_.count(key) != 0; }

std::string OPOSMessage::GetField(const std::string& key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? std::string() : it->second;
}

int32_t OPOSMessage::GetIntField(const std::string& key) const {
    const auto it = fields_.find(key);
    if (it == fields_.end() || it->second.empty()) return -1;
    // strtol rather than atoi: the same reading, but defined for out-of-range digits.
    const long value = std::strtol(it->second.c_str(), nullptr, 10);
    // Needed where long is wider than 32 bits: "3000000000" becomes 2147483647 instead of wrapping
    // in the cast.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::string OPOSMessage::ToString() const {
    std::string out;
    for (const auto& key : keyOrder_) {
        out += OpenTag(key);
        out += fields_.at(key);
        out += CloseTag(key);
    }
    return out;
}

std::unique_ptr<char[]> OPOSMessage::ToCString() const {
    const std::string text = ToString();
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// Returns the end of the last complete element recorded. Two junk bytes, an element A holding 1
// and then an unclosed B give 2 + 8 = 10.
size_t OPOSMessage::ScanElements(const std::string& text) {
    size_t consumed = 0;
    size_t pos = text.find('<');
    if (pos == std::string::npos) return 0;
    while (pos < text.size()) {
        const size_t gt = text.find('>', pos);
        if (gt == std::string::npos) return consumed;
        const std::string openTag = text.substr(pos, gt - pos + 1);
        const std::string closeTag = "</" + openTag.substr(1);
        const size_t close = text.find(closeTag, gt + 1);
        if (close == std::string::npos) return consumed;
        const size_t end = close + closeTag.size();
        // The 33rd element empties the whole message, so a caller never sees a partly recorded
        // one.
        if (keyOrder_.size() >= kMaxElements) {
            fields_.clear();
            keyOrder_.clear();
            return 0;
        }
        // A repeated key ends the scan in front of the repeat, which stays unconsumed for the
        // caller.
        if (!AddField(openTag.substr(1, openTag.size() - 2), std::string())) return consumed;
        consumed = end;
        pos = text.find('<', end);
        if (pos == std::string::npos) break;
    }
    return consumed;
}

void OPOSMessage::ExtractValues(const std::string& text) {
    for (const auto& key : keyOrder_) {
        const std::string openTag = OpenTag(key);
        const size_t open = text.find(openTag);
        const size_t close = text.find(CloseTag(key));
        std::string& value = fields_[key];
        // Without the order check the length could wrap. For key A with value 12, open is 0 and
        // close is 5, which leaves 5 - 0 - 3 = 2 characters.
        if (open != std::string::npos && close != std::string::npos && open < close) {
            value = text.substr(open + openTag.size(), close - open - openTag.size());
        } else {
            value.clear();
        }
    }
}

size_t OPOSMessage::Parse(std::string text) {
    text = UpToNul(std::move(text));
    const size_t consumed = ScanElements(text);
    if (consumed == 0) return 0;
    ExtractValues(text);
    return consumed;
}

size_t OPOSMessage::ParseKeys(std::string text) { return ScanElements(UpToNul(std::move(text))); }

}  // namespace Communication::OPOS
