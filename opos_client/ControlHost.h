// ControlHost: creates an OPOS Scanner control object in process and connects its events, the
// part of hosting an ActiveX control that an OPOS application needs. It relies only on what
// every OPOS Scanner control object offers: its class, IDispatch with the standard DISPIDs, its
// class information (IProvideClassInfo) naming the default source interface, and a connection
// point for that interface.
//
// In a dialog, item 1001 of the template is a placeholder: a plain "Static" item (no text, not
// necessarily visible) keeping the template's position and size. The Win32 dialog manager cannot
// create an ActiveX item, and a window class of our own that hosted the control in WM_CREATE
// could report a failure only by failing the whole dialog, without the HRESULT, and would need the
// event handler and the factory through globals. So the dialog creates the placeholder, and its
// WM_INITDIALOG handler calls Create(item, events): on failure the dialog shows the HRESULT and
// ends; on success the placeholder has been moved to (0, 0) with size 0 x 0.
// (platform::com::ComError(hr, L"").Text() is the system's text for hr with the code in hex.)
//
// Steps of Create, each failure returned as its HRESULT (nothing is kept after a failure):
//   1. the factory creates the object (production: CoCreateInstance of
//      {CCB90182-B81E-11D2-AB74-0040054C3719}, CLSCTX_INPROC_SERVER), and IDispatch is asked for;
//   2. where the object offers IPersistStreamInit, InitNew (a fresh control, no saved state);
//      where it offers IOleObject, SetExtent(DVASPECT_CONTENT, 847 x 820 HIMETRIC), the extent a
//      freshly placed control is given; a control that refuses the extent is still used;
//   3. IProvideClassInfo::GetClassInfo; the implemented type flagged IMPLTYPEFLAG_FDEFAULT |
//      IMPLTYPEFLAG_FSOURCE is the event interface;
//   4. IConnectionPointContainer::FindConnectionPoint for it, and Advise of an EventSink;
//   5. the placeholder item (if any) is shrunk to zero size at (0, 0).
//
// Tests inject a factory (for example the scripted fake of opos_client/testing), so that nothing
// is registered machine-wide for them; production uses SystemControlFactory().
//
// Teardown (Destroy or the destructor): Unadvise, then the control is released. Call Destroy from
// the dialog's WM_DESTROY so the control goes with the window. Nothing is called on the control
// itself (no Close, no ReleaseDevice).
//
// Threads: the creating thread only (a single-threaded apartment with a message loop, through
// which the control delivers its events).
#pragma once

#include "opos_client/COposScanner.h"
#include "opos_client/EventSink.h"
#include "platform/com/ComPtr.h"

#include <ocidl.h>
#include <windows.h>

#include <functional>

namespace opos_client {

// {CCB90182-B81E-11D2-AB74-0040054C3719}: the class of every OPOS Scanner control object.
inline constexpr CLSID kOposScannerClsid = {
    0xCCB90182, 0xB81E, 0x11D2, {0xAB, 0x74, 0x00, 0x40, 0x05, 0x4C, 0x37, 0x19}};

// The initial extent of a hosted control, in HIMETRIC (0.01 mm).
inline constexpr SIZEL kInitialExtent = {847, 820};

// Creates a control object; returns its IUnknown or the failure.
using ControlFactory = std::function<HRESULT(platform::com::ComPtr<IUnknown>& out)>;

// CoCreateInstance(kOposScannerClsid, CLSCTX_INPROC_SERVER).
ControlFactory SystemControlFactory();

// The event interface of a control as its class information names it: the default source.
HRESULT FindDefaultSourceInterface(IUnknown* control, IID& out);

class ControlHost {
public:
    explicit ControlHost(ControlFactory factory = SystemControlFactory());
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // Steps 1 to 5 above. item may be null (a program without a window).
    HRESULT Create(HWND item, ScannerEvents& events);

    // The same in two parts, for a program that reports the two failures differently: steps 1
    // and 2, then steps 3 and 4. ConnectEvents needs a created control.
    HRESULT CreateControl();
    HRESULT ConnectEvents(ScannerEvents& events);

    // Unadvise and release; safe to call twice.
    void Destroy() noexcept;

    // Attached after CreateControl succeeded, detached by Destroy.
    COposScanner& Scanner() noexcept { return scanner_; }
    bool IsConnected() const noexcept { return cookie_ != 0; }
    const IID& EventInterface() const noexcept { return eventInterface_; }

private:
    ControlFactory factory_;
    platform::com::ComPtr<IUnknown> control_;
    COposScanner scanner_;
    platform::com::ComPtr<IConnectionPoint> point_;
    IID eventInterface_ = IID_NULL;
    DWORD cookie_ = 0;
};

}  // namespace opos_client
