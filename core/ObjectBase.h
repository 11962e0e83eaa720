// The object rules every class handing out an interface follows: one atomic count per object,
// Release that answers from its own decrement, QueryInterface that adds a reference to what it gives.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Interfaces.h"

// The process-wide count of live library objects; CanUnloadDLLNow answers from it.
class DLLDependentObject {
public:
    DLLDependentObject() { m_nInstanceCount.fetch_add(1, std::memory_order_relaxed); }
    virtual ~DLLDependentObject() { m_nInstanceCount.fetch_sub(1, std::memory_order_relaxed); }
    DLLDependentObject(const DLLDependentObject&) = delete;
    DLLDependentObject& operator=(const DLLDependentObject&) = delete;

    static std::atomic<int32_t> m_nInstanceCount;
};

// A reference count that starts at 1 for the creator.
class CRefCount {
public:
    unsigned long Increment() { return static_cast<unsigned long>(m_nCount.fetch_add(1, std::memory_order_relaxed) + 1); }

    // True when this call took the count from 1 to 0: the caller destroys the object. `after` gets
    // the count this decrement left, never a second read of a possibly freed object.
    bool Decrement(unsigned long* after) {
        int32_t before = m_nCount.fetch_sub(1, std::memory_order_acq_rel);
        *after = before == 1 ? 0 : static_cast<unsigned long>(before - 1);
        return before == 1;
    }

    int32_t Peek() const { return m_nCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_nCount{1};
};

// Releases `self` through its deleting destructor when the count reaches zero.
template <class T>
unsigned long ReleaseObject(CRefCount& count, T* self) {
    unsigned long after = 0;
    if (count.Decrement(&after))
        delete self;
    return after;
}

// Stores `object` (already cast to the interface asked for) in `out` and adds a reference.
template <class Owner>
HRESULT AnswerInterface(Owner* owner, void* object, void** out) {
    *out = object;
    owner->AddRef();
    return S_OK;
}
