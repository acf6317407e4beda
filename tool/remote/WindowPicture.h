// A picture of a window as the screen shows it (BitBlt from the screen; WM_PRINT and PrintWindow
// are not faithful under Wine), written as a 24-bit BMP file.
#pragma once

#include <windows.h>

#include <string>

namespace tool::remote {

HRESULT SaveWindowPicture(HWND window, const std::wstring& bmpPath);

}  // namespace tool::remote
