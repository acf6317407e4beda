// The reference-counted shell around a COM class T, plain or aggregated.
//
// T derives from the interfaces it implements and provides:
//   void* InterfaceFor(REFIID iid)  - the pointer for each interface it implements other than
//                                     IUnknown, or null (no reference taken);
//   HRESULT FinalConstruct()        - work after construction that may fail (ObjectRoot has one
//                                     that does nothing).
// ComObject<T> supplies IUnknown for all of T's interfaces. When aggregated, those delegate
// to the outer object and the object's own identity is its non-delegating IUnknown, which the
// outer object holds.
#pragma once

#include "platform/com/ComGuard.h"
#include "platform/com/ComModule.h"

#include <unknwn.h>

#include <atomic>
#include <new>
#include <utility>

namespace platform::com {

// Base of every COM class: holds a module lock for the object's lifetime.
class ObjectRoot {
public:
    HRESULT FinalConstruct() noexcept { return S_OK; }

private:
    ModuleLock moduleLock_;
};

template <typename T>
class ComObject final : public T {
public:
    template <typename... Args>
    explicit ComObject(IUnknown* outer, Args&&... args)
        : T(std::forward<Args>(args)...), inner_(this), outer_(outer ? outer : &inner_) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    // Creates an object and hands out the interface iid. Aggregation asks for IUnknown only,
    // and then *out is the non-delegating IUnknown.
    template <typename... Args>
    static HRESULT Create(IUnknown* outer, REFIID iid, void** out, Args&&... args) noexcept {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        ComObject* object = nullptr;
        // The class factory and every object made inside ours come here: a constructor that
        // throws (allocation or anything else) is a failed creation, not a crash.
        const HRESULT made = CallGuarded("com", "CreateInstance", [&] {
            object = new ComObject(outer, std::forward<Args>(args)...);
            return S_OK;
        });
        if (FAILED(made)) return made;
        IUnknown* identity = object->NonDelegatingUnknown();
        identity->AddRef();  // keeps the object alive through FinalConstruct
        HRESULT hr = object->FinalConstruct();
        if (SUCCEEDED(hr)) hr = identity->QueryInterface(iid, out);
        identity->Release();
        return hr;
    }

    IUnknown* NonDelegatingUnknown() noexcept { return &inner_; }

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(ComObject* owner) noexcept : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            if (!out) return E_POINTER;
            if (IsEqualIID(iid, IID_IUnknown)) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            *out = owner_->InterfaceFor(iid);
            if (!*out) return E_NOINTERFACE;
            owner_->AddRef();  // through the outer object when aggregated
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
        STDMETHODIMP_(ULONG) Release() override {
            const ULONG left = --references_;
            if (left == 0) delete owner_;
            return left;
        }

    private:
        ComObject* owner_;
        std::atomic<ULONG> references_{0};
    };

    Inner inner_;
    IUnknown* outer_;
};

}  // namespace platform::com
