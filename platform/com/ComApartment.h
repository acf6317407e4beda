// Joins the calling thread to a COM apartment for a scope (single-threaded by default, as a
// window thread hosting controls needs) and leaves it when the scope ends.
#pragma once

#include <objbase.h>

namespace platform::com {

class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED) noexcept
        : result_(::CoInitializeEx(nullptr, model)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    HRESULT Result() const noexcept { return result_; }

private:
    HRESULT result_;
};

}  // namespace platform::com
