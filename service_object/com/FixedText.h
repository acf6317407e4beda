// A UTF-16 text member with a fixed capacity, kept zero-terminated; longer texts are cut to the
// capacity when they are stored. Portable.
#pragma once

#include <cstddef>
#include <string_view>

template <std::size_t MaxLength>
class FixedText {
public:
    static constexpr std::size_t kMaxLength = MaxLength;
    static constexpr std::size_t kBufferSize = MaxLength + 1;  // terminator included

    void Assign(std::u16string_view text) noexcept {
        const std::size_t length = text.size() < MaxLength ? text.size() : MaxLength;
        text.copy(buffer_, length);
        buffer_[length] = u'\0';
    }
    void Clear() noexcept { buffer_[0] = u'\0'; }
    std::u16string_view View() const noexcept { return std::u16string_view(buffer_); }

private:
    char16_t buffer_[kBufferSize] = {};
};
