/*
 * Turns a PNG resource into a 32-bit bitmap by way of WIC. The resource bytes pass through a
 * stream, a decoder, the first frame and a format converter into a DIB section. Each step needs
 * the one before it, and the first failure is returned as an HRESULT. The member bitmap is
 * replaced only at the very end, so a failed load leaves the earlier one in place. COM must
 * already be initialised on the calling thread.
 */
#include "tool/main_dialog/LogoImage.h"

#include <wincodec.h>

#include <utility>

#include "platform/com/ComPtr.h"

namespace tool {

using platform::com::ComPtr;

HRESULT LogoImage::Load(HMODULE module, int id) {
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    if (!resource) return HRESULT_FROM_WIN32(::GetLastError());
    HGLOBAL loaded = ::LoadResource(module, resource);  // resource memory: never freed
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(module, resource);
    if (!bytes || !size) return E_FAIL;

    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    factory.PutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.Put()))) return hr;
    // The stream reads the resource memory in place, so the module must stay loaded while decoding
    // runs. The cast only satisfies the parameter type.
    if (FAILED(hr = stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), size))) return hr;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.Put())))
        return hr;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, frame.Put()))) return hr;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(converter.Put()))) return hr;
    // The fixed format gives four bytes per pixel without alpha, which matches the 32-bit BI_RGB
    // header below.
    if (FAILED(hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr,
                                          0.0, WICBitmapPaletteTypeCustom)))
        return hr;
    UINT width = 0, height = 0;
    if (FAILED(hr = converter->GetSize(&width, &height))) return hr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC delivers the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    platform::win::UniqueHandle<BitmapTraits> bitmap(
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!bitmap) return E_OUTOFMEMORY;
    // Rows of four-byte pixels need no padding, so the stride is width * 4: an image of 10 by 5
    // has a stride of 40 and a buffer of 200 bytes.
    hr = converter->CopyPixels(nullptr, width * 4, width * 4 * height, static_cast<BYTE*>(pixels));
    if (FAILED(hr)) return hr;
    bitmap_ = std::move(bitmap);
    return S_OK;
}

}  // namespace tool
