/*
 * Supplies picture memory and describes pictures as buffer, size, pitch and depth. A request goes
 * to the host's allocator when one was obtained, otherwise to the imaging library for pictures or
 * to new for plain bytes. Frames either borrow a buffer or own one; each Init form starts from a
 * cleared frame, and Clear gives an owned picture back to the source that made it. The wrapping
 * forms funnel into the first Init, which turns a negative pitch into a positive one.
 */
#include "core/Frame.h"

#include <cstdlib>
#include <new>

#include "platform/imaging/Imaging.h"

// ---------------------------------------------------------------------------------------------
// MemoryAllocator

MemoryAllocator::MemoryAllocator(IVideoHost* host) { setVideoHost(host); }

MemoryAllocator::~MemoryAllocator() { setVideoHost(nullptr); }

void MemoryAllocator::setVideoHost(IVideoHost* host) {
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (host) {
        // A successful query hands over a counted reference, which is kept until the next call or
        // the destructor releases it.
        void* out = nullptr;
        if (host->QueryInterface(IID_MemoryAllocator, &out) == S_OK)
            m_pAllocator = static_cast<IMemoryAllocator*>(out);
    }
}

bool MemoryAllocator::AllocatePicture(unsigned char** out, int width, int height, int depth, int* pitch) {
    if (!out || !pitch || width <= 0 || height <= 0 || depth <= 0)
        return false;
    *out = nullptr;
    if (m_pAllocator) {
        m_pAllocator->AllocatePicture(out, width, height, depth, pitch);
        // The frames rely on a pitch that holds a row; a host that answers less gets its picture back.
        if (*out && static_cast<int64_t>(*pitch) < static_cast<int64_t>(width) * depth) {
            m_pAllocator->FreePicture(*out);
            *out = nullptr;
        }
        return *out != nullptr;
    }
    // Without a host allocator only these depths can be served; any other leaves the pointer null
    // and so fails. Depth 16 is four floats per pixel.
    switch (depth) {
    case 1: *out = imaging::ippiMalloc_8u_C1(width, height, pitch); break;
    case 2: *out = imaging::ippiMalloc_8u_C2(width, height, pitch); break;
    case 3: *out = imaging::ippiMalloc_8u_C3(width, height, pitch); break;
    case 4: *out = imaging::ippiMalloc_8u_C4(width, height, pitch); break;
    case 16: *out = reinterpret_cast<unsigned char*>(imaging::ippiMalloc_32f_C4(width, height, pitch)); break;
    default: break;
    }
    return *out != nullptr;
}

bool MemoryAllocatorHelper::Allocate(void** out, unsigned long size) {
    if (!out || size == 0)
        return false;
    *out = nullptr;
    if (m_pAllocator && m_pAllocator->GetHostAllocator())
        m_pAllocator->GetHostAllocator()->Allocate(out, size);
    else
        *out = new (std::nothrow) unsigned char[size];
    return *out != nullptr;
}

// The route is chosen again here, so the host allocator must be the same as when the buffer was
// allocated; otherwise memory from one source would go back to the other.
void MemoryAllocatorHelper::Free(void* buffer) {
    if (!buffer)
        return;
    if (m_pAllocator && m_pAllocator->GetHostAllocator())
        m_pAllocator->GetHostAllocator()->Free(buffer);
    else
        delete[] static_cast<unsigned char*>(buffer);
}

// ---------------------------------------------------------------------------------------------
// CFrame

void CFrame::Clear() {
    // The picture goes back before the reference is dropped, since that reference may be the last
    // one keeping the host allocator alive.
    if (m_bLocalAlloc && m_pBuffer) {
        if (m_pHostAllocator)
            m_pHostAllocator->FreePicture(m_pBuffer);
        else
            imaging::ippiFree(m_pBuffer);
    }
    if (m_pHostAllocator)
        m_pHostAllocator->Release();
    m_pHostAllocator = nullptr;
    m_pBuffer = nullptr;
    m_nWidth = m_nHeight = m_nByteSpan = m_nPixelSpan = m_nDepth = 0;
    m_bLocalAlloc = m_bFlipped = false;
    m_pfPixelFormat = kPixelFormatBGRA8;
    m_pMemoryAllocator = nullptr;
}

bool CFrame::Init(unsigned char* buffer, int width, int height, int byteSpan, int depth, PixelFormat format, bool flipped) {
    Clear();
    if (width < 0 || height < 0)
        return false;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart; the
    // check below then rejects it.
    int64_t span = byteSpan < 0 ? -static_cast<int64_t>(byteSpan) : byteSpan;
    if (span > INT32_MAX || (depth > 0 && span < static_cast<int64_t>(width) * depth))
        return false;
    m_nWidth = width;
    m_nHeight = height;
    m_nDepth = depth;
    if (byteSpan < 0) {
        // Moves to the lowest address, where the last row lies. With a pitch of -400 and 3 rows
        // the buffer moves back 800 bytes, the span becomes 400 and the flipped flag is inverted,
        // since row 0 is now the host's last row.
        m_pBuffer = buffer && height > 0 ? buffer + static_cast<ptrdiff_t>(byteSpan) * (height - 1) : buffer;
        m_bFlipped = !flipped;
    } else {
        m_pBuffer = buffer;
        m_bFlipped = flipped;
    }
    m_nByteSpan = static_cast<int32_t>(span);
    m_nPixelSpan = depth > 0 ? m_nByteSpan / depth : 0;
    m_pfPixelFormat = format;
    return true;
}

bool CFrame::Init(const FrameParams* params) {
    Clear();
    if (!params)
        return false;
    return Init(params->pBuffer, params->nWidth, params->nHeight, params->nByteSpan, params->nDepth,
                params->pfPixelFormat, params->bFlipped != 0);
}

bool CFrame::Init(CFrame* parent, int x, int y, int width, int height, bool flipped) {
    // The frame itself is refused as parent because clearing it would free or forget the buffer
    // being viewed. The sums are 64-bit so that a large offset plus size cannot wrap past the
    // check.
    if (parent == this || !parent || x < 0 || y < 0 || width < 0 || height < 0 ||
        static_cast<int64_t>(x) + width > parent->m_nWidth || static_cast<int64_t>(y) + height > parent->m_nHeight) {
        Clear();
        return false;
    }
    // With a span of 400 and a depth of 4, x = 10 and y = 2 start 840 bytes in. The view borrows
    // this memory, so the parent's buffer must outlive it.
    unsigned char* buffer = parent->m_pBuffer
        ? parent->m_pBuffer + static_cast<ptrdiff_t>(y) * parent->m_nByteSpan + static_cast<ptrdiff_t>(x) * parent->m_nDepth
        : nullptr;
    // Copy what the first form needs before Clear, in case the parent is an ancestor sharing state.
    int span = parent->m_nByteSpan, depth = parent->m_nDepth;
    PixelFormat format = parent->m_pfPixelFormat;
    return Init(buffer, width, height, span, depth, format, flipped);
}

bool CFrame::Init(int width, int height, int depth, MemoryAllocator* allocator, PixelFormat format, bool flipped) {
    Clear();
    m_bLocalAlloc = true;
    m_nWidth = width;
    m_nHeight = height;
    m_nDepth = depth;
    m_pMemoryAllocator = allocator;
    int span = 0;
    unsigned char* buffer = nullptr;
    if (allocator) {
        allocator->AllocatePicture(&buffer, width, height, depth, &span);
        // The host reference is taken only when the host made the picture; while it stays null,
        // Clear frees through the imaging library.
        if (buffer && allocator->GetHostAllocator()) {
            m_pHostAllocator = allocator->GetHostAllocator();
            m_pHostAllocator->AddRef();
        }
    } else {
        // This temporary holds no host allocator, so its destruction leaves the picture untouched.
        MemoryAllocator local(nullptr);
        local.AllocatePicture(&buffer, width, height, depth, &span);
    }
    m_pBuffer = buffer;
    m_nByteSpan = buffer ? span : 0;
    m_nPixelSpan = depth > 0 ? m_nByteSpan / depth : 0;
    m_pfPixelFormat = depth == 1 ? kPixelFormatGray8 : format;
    m_bFlipped = flipped;
    return buffer != nullptr;
}

// The record borrows the buffer and is valid only while the frame keeps it. A picture wrapped with
// a negative pitch comes out with the positive span and inverted flag, not as it was given.
FrameParams CFrame::GetFrameParams() const {
    return FrameParams{m_pBuffer, m_nWidth, m_nHeight, m_nByteSpan, m_nDepth, 0, 0, m_pfPixelFormat,
                       static_cast<uint8_t>(m_bFlipped ? 1 : 0)};
}
