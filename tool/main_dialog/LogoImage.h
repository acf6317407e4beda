// The logo of the main dialog: the PNG resource decoded into a bitmap for the picture item.
#pragma once

#include <windows.h>

#include "platform/win/UniqueHandle.h"

namespace tool {

class LogoImage {
public:
    // Decodes PNG resource id of module (through the Windows imaging component); the HRESULT of
    // the first step that failed.
    HRESULT Load(HMODULE module, int id);
    HBITMAP Bitmap() const noexcept { return bitmap_.get(); }

private:
    struct BitmapTraits {
        using pointer = HBITMAP;
        static pointer invalid() noexcept { return nullptr; }
        static void close(pointer h) noexcept { ::DeleteObject(h); }
    };
    platform::win::UniqueHandle<BitmapTraits> bitmap_;  // the picture item only borrows it
};

}  // namespace tool
