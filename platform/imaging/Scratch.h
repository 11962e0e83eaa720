// A scratch buffer for the length of one primitive call, from the aligned allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/imaging/Imaging.h"

namespace imaging {
namespace detail {

template <class T>
class Scratch {
public:
    // Null (Ok() false) when count is not positive or the buffer cannot be had.
    explicit Scratch(int64_t count) {
        if (count > 0 && count <= std::numeric_limits<int>::max() / static_cast<int64_t>(sizeof(T)))
            m_p = reinterpret_cast<T*>(ippsMalloc_8u(static_cast<int>(count * static_cast<int64_t>(sizeof(T)))));
    }
    ~Scratch() { ippsFree(m_p); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool Ok() const { return m_p != nullptr; }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

}  // namespace detail
}  // namespace imaging
