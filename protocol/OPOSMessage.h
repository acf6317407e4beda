// One tagged message: a flat set of named fields written as "<Key>value</Key>" elements.
// The encoder writes fields in the order they were added; the decoder reads top-level
// elements only, so whatever lies inside an element (nested tags included) is its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Communication::OPOS {

class OPOSMessage {
public:
    // No message of the scanner's has more than a handful of fields; one with more than this
    // is malformed, and refused before its cost (each field is looked up in the text) grows.
    static constexpr size_t kMaxElements = 32;

    OPOSMessage() = default;
    virtual ~OPOSMessage() = default;

    // Bytes consumed from the start of text (junk in front of the first element included),
    // 0 when no complete element was found or there are more than kMaxElements.
    virtual size_t Parse(std::string text);
    // As Parse, but records the keys with empty values.
    virtual size_t ParseKeys(std::string text);
    // A NUL-terminated copy of ToString(), for APIs that take a C string.
    std::unique_ptr<char[]> ToCString() const;
    virtual std::string ToString() const;

    // False, message unchanged, when the key is already present.
    bool AddField(const std::string& key, const std::string& value);
    bool AddIntField(const std::string& key, int32_t number);
    bool HasField(const std::string& key) const;
    // Empty when absent.
    std::string GetField(const std::string& key) const;
    // atoi rules; -1 when the field is absent or empty.
    int32_t GetIntField(const std::string& key) const;

    static std::string OpenTag(const std::string& name);
    static std::string CloseTag(const std::string& name);

protected:
    size_t ScanElements(const std::string& text);
    void ExtractValues(const std::string& text);

private:
    std::map<std::string, std::string> fields_;
    std::vector<std::string> keyOrder_;
};

}  // namespace Communication::OPOS
