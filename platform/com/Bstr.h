// Owning BSTR. A null BSTR is COM's empty string, so every reader treats null as "".
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>
#include <utility>

namespace platform::com {

class UniqueBstr {
public:
    UniqueBstr() noexcept = default;
    // Copies text; Get() stays null if the allocation fails (check with IsAllocated).
    explicit UniqueBstr(std::wstring_view text) noexcept
        : value_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& other) noexcept : value_(other.Release()) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~UniqueBstr() { Reset(); }

    static UniqueBstr Attach(BSTR value) noexcept {
        UniqueBstr result;
        result.value_ = value;
        return result;
    }

    BSTR Get() const noexcept { return value_; }
    BSTR Release() noexcept { return std::exchange(value_, nullptr); }
    void Reset(BSTR value = nullptr) noexcept {
        if (BSTR old = std::exchange(value_, value)) ::SysFreeString(old);
    }
    BSTR* Put() noexcept {
        Reset();
        return &value_;
    }

    std::wstring_view View() const noexcept { return ViewOf(value_); }
    std::wstring Str() const { return std::wstring(View()); }

    // The text of any BSTR, null included.
    static std::wstring_view ViewOf(BSTR value) noexcept {
        return value ? std::wstring_view(value, ::SysStringLen(value)) : std::wstring_view();
    }

private:
    BSTR value_ = nullptr;
};

}  // namespace platform::com
