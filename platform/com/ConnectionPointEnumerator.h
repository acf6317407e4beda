// IEnumConnectionPoints over a fixed list of a container's connection points, as
// IConnectionPointContainer::EnumConnectionPoints hands it out. Each point it holds keeps its
// container alive (a connection point's references are its container's), so an enumerator may
// outlive the caller's reference to the container. Next, Skip, Reset and Clone follow COM's
// rules for enumerators: S_FALSE when fewer than asked for were there, a clone starts where its
// original stands and moves on its own.
//
// Threads: an enumerator belongs to the thread that uses it (an apartment object), as its
// container does.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <ocidl.h>

#include <cstddef>
#include <vector>

namespace platform::com {

class ConnectionPointEnumerator : public IEnumConnectionPoints, public ObjectRoot {
public:
    using Points = std::vector<ComPtr<IConnectionPoint>>;

    // A new enumerator over points, standing before the first.
    static HRESULT Create(Points points, IEnumConnectionPoints** out) noexcept;

    ConnectionPointEnumerator(Points points, std::size_t position) noexcept
        : points_(std::move(points)), position_(position) {}
    void* InterfaceFor(REFIID iid) noexcept;

    STDMETHODIMP Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumConnectionPoints** out) override;

private:
    Points points_;
    std::size_t position_;
};

}  // namespace platform::com
