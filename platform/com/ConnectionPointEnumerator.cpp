/*
 * Walks a list of connection points that is fixed at creation, with position_ as the only state
 * that moves. Next hands out references and advances, Skip advances without them, and Clone copies
 * both list and position into a separate object. position_ never exceeds the size of the list,
 * which keeps the subtraction in Next and Skip from wrapping.
 */
#include "platform/com/ConnectionPointEnumerator.h"

#include "platform/com/ComGuard.h"

#include <algorithm>
#include <utility>

namespace platform::com {

HRESULT ConnectionPointEnumerator::Create(Points points, IEnumConnectionPoints** out) noexcept {
    return ComObject<ConnectionPointEnumerator>::Create(nullptr, IID_IEnumConnectionPoints,
                                                        reinterpret_cast<void**>(out), std::move(points),
                                                        std::size_t{0});
}

void* ConnectionPointEnumerator::InterfaceFor(REFIID iid) noexcept {
    return IsEqualIID(iid, IID_IEnumConnectionPoints) ? static_cast<IEnumConnectionPoints*>(this) : nullptr;
}

STDMETHODIMP ConnectionPointEnumerator::Next(ULONG count, IConnectionPoint** out, ULONG* fetched) {
    if (fetched) *fetched = 0;
    // Only a caller asking for one element may leave out the count of those it got.
    if (!out || (!fetched && count != 1)) return E_POINTER;
    const std::size_t left = points_.size() - position_;
    const ULONG taken = static_cast<ULONG>(std::min<std::size_t>(count, left));
    // Each element handed out carries a reference the caller must release. With three points and
    // position_ at 2, Next(2) fills one slot, moves to 3 and returns S_FALSE.
    for (ULONG i = 0; i < taken; ++i) points_[position_ + i].CopyTo(&out[i]);
    position_ += taken;
    if (fetched) *fetched = taken;
    return taken == count ? S_OK : S_FALSE;
}

STDMETHODIMP ConnectionPointEnumerator::Skip(ULONG count) {
    const std::size_t left = points_.size() - position_;
    // Comparing with what is left, rather than adding first, avoids overflow for a huge count.
    if (count > left) {
        position_ = points_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

STDMETHODIMP ConnectionPointEnumerator::Reset() {
    position_ = 0;
    return S_OK;
}

STDMETHODIMP ConnectionPointEnumerator::Clone(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return CallGuarded("com", "IEnumConnectionPoints::Clone", [&] {
        // Copying the list allocates before Create is entered, so the surrounding CallGuarded is
        // what catches a failure there.
        return ComObject<ConnectionPointEnumerator>::Create(nullptr, IID_IEnumConnectionPoints,
                                                            reinterpret_cast<void**>(out), Points(points_), position_);
    });
}

}  // namespace platform::com
