// Owning VARIANT: cleared (and whatever it holds released) when it goes.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string_view>

namespace platform::com {

class UniqueVariant {
public:
    UniqueVariant() noexcept { ::VariantInit(&value_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    UniqueVariant(UniqueVariant&& other) noexcept : value_(other.value_) { ::VariantInit(&other.value_); }
    UniqueVariant& operator=(UniqueVariant&& other) noexcept {
        if (this != &other) {
            Clear();
            value_ = other.value_;
            ::VariantInit(&other.value_);
        }
        return *this;
    }
    ~UniqueVariant() { Clear(); }

    static UniqueVariant Int32(LONG value) noexcept {
        UniqueVariant v;
        v.value_.vt = VT_I4;
        v.value_.lVal = value;
        return v;
    }
    static UniqueVariant Bool(bool value) noexcept {
        UniqueVariant v;
        v.value_.vt = VT_BOOL;
        v.value_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    // VT_BSTR holding a copy of text; VT_EMPTY if the copy cannot be allocated.
    static UniqueVariant String(std::wstring_view text) noexcept {
        UniqueVariant v;
        BSTR copy = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (copy) {
            v.value_.vt = VT_BSTR;
            v.value_.bstrVal = copy;
        }
        return v;
    }
    // VT_BYREF variants point at storage the caller owns; clearing them frees nothing.
    static UniqueVariant Int32Ref(LONG* target) noexcept {
        UniqueVariant v;
        v.value_.vt = VT_BYREF | VT_I4;
        v.value_.plVal = target;
        return v;
    }
    static UniqueVariant StringRef(BSTR* target) noexcept {
        UniqueVariant v;
        v.value_.vt = VT_BYREF | VT_BSTR;
        v.value_.pbstrVal = target;
        return v;
    }

    VARIANT* Get() noexcept { return &value_; }
    const VARIANT* Get() const noexcept { return &value_; }
    VARIANT& operator*() noexcept { return value_; }
    VARIANT* operator->() noexcept { return &value_; }
    void Clear() noexcept { ::VariantClear(&value_); }
    // For functions that fill a VARIANT out parameter.
    VARIANT* Put() noexcept {
        Clear();
        return &value_;
    }

private:
    VARIANT value_;
};

}  // namespace platform::com
