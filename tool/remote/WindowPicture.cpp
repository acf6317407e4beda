/*
 * Copies the screen area under a window into a memory bitmap with BitBlt, then writes that bitmap
 * out as an uncompressed 24-bit BMP. The traits give each GDI handle its own release call, so an
 * early return frees whatever was obtained. The pixels are complete before the file is created, so
 * a failed capture leaves an existing file at that path untouched.
 */
#include "tool/remote/WindowPicture.h"

#include <vector>

#include "platform/win/UniqueHandle.h"

namespace tool::remote {

namespace {

// A DC from GetDC goes back through ReleaseDC, while one from CreateCompatibleDC is destroyed with
// DeleteDC, hence two traits types for the same HDC.
struct ScreenDcTraits {
    using pointer = HDC;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer dc) noexcept { ::ReleaseDC(nullptr, dc); }
};
struct MemoryDcTraits {
    using pointer = HDC;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer dc) noexcept { ::DeleteDC(dc); }
};
struct BitmapTraits {
    using pointer = HBITMAP;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer bitmap) noexcept { ::DeleteObject(bitmap); }
};

}  // namespace

HRESULT SaveWindowPicture(HWND window, const std::wstring& bmpPath) {
    RECT rect;
    if (!::GetWindowRect(window, &rect)) return HRESULT_FROM_WIN32(::GetLastError());
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const int stride = (width * 3 + 3) & ~3;

    platform::win::UniqueHandle<ScreenDcTraits> screen(::GetDC(nullptr));
    platform::win::UniqueHandle<MemoryDcTraits> memory(::CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    // The section's memory, which pixels points to, belongs to the bitmap, so the bitmap has to
    // outlive the last WriteFile.
    platform::win::UniqueHandle<BitmapTraits> bitmap(
        ::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!screen || !memory || !bitmap) return E_OUTOFMEMORY;
    // The old bitmap is selected back after the copy, because a bitmap still selected into a DC
    // cannot be deleted.
    const HGDIOBJ previous = ::SelectObject(memory.get(), bitmap.get());
    const BOOL copied = ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory.get(), previous);
    if (!copied) return E_FAIL;
    ::GdiFlush();

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
    platform::win::UniqueFileHandle out(
        ::CreateFileW(bmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return HRESULT_FROM_WIN32(::GetLastError());
    DWORD written = 0;
    if (!::WriteFile(out.get(), &file, sizeof file, &written, nullptr) ||
        !::WriteFile(out.get(), &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr) ||
        !::WriteFile(out.get(), pixels, static_cast<DWORD>(stride * height), &written, nullptr))
        return HRESULT_FROM_WIN32(::GetLastError());
    return S_OK;
}

}  // namespace tool::remote
