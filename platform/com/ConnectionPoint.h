// One connection point of a connectable object: the event sinks that clients advise for one
// outgoing dispatch interface. Its lifetime is its container's (AddRef and Release go there).
// Owned by the container's thread: Advise, Unadvise and Sinks run there only.
#pragma once

#include "platform/com/ComPtr.h"

#include <ocidl.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace platform::com {

class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IConnectionPointContainer* container, REFIID eventInterface) noexcept
        : container_(container), eventInterface_(eventInterface) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return container_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return container_->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* out) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
    // The sink must answer IDispatch, under the event interface's IID or as plain IDispatch.
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** out) override;

    REFIID EventInterface() const noexcept { return eventInterface_; }
    // The sinks at this moment: raising an event walks this copy, so a handler may unadvise.
    std::vector<ComPtr<IDispatch>> Sinks() const;
    void DisconnectAll() noexcept;
    // Told the number of sinks after every change, on the owner thread; it must not throw.
    void OnSinksChanged(std::function<void(std::size_t sinks)> listener) { sinksChanged_ = std::move(listener); }

private:
    void Changed() noexcept {
        if (sinksChanged_) sinksChanged_(sinks_.size());
    }

    IConnectionPointContainer* container_;
    IID eventInterface_;
    DWORD nextCookie_ = 1;
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> sinks_;
    std::function<void(std::size_t)> sinksChanged_;
};

}  // namespace platform::com
