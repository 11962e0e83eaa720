// Frames and per-render allocation.
//
// A CFrame either wraps a host picture (a negative pitch means the rows run downward; the frame
// then addresses the lowest row and keeps a positive span) or owns a picture it allocated. An owned
// picture is freed through the allocator that gave it: the frame holds its own reference to the
// host's IMemoryAllocator, so the order in which a render drops its allocator and frames does not
// matter for correctness.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Interfaces.h"
#include "core/PixelTypes.h"

class MemoryAllocator {
public:
    explicit MemoryAllocator(IVideoHost* host);
    virtual ~MemoryAllocator();
    MemoryAllocator(const MemoryAllocator&) = delete;
    MemoryAllocator& operator=(const MemoryAllocator&) = delete;

    // Drops the held host allocator, then asks `host` (if any) for a new one.
    void setVideoHost(IVideoHost* host);
    bool AllocatePicture(unsigned char** out, int width, int height, int depth, int* pitch);

    // The host's allocator, or null when the host offered none. No reference is added.
    IMemoryAllocator* GetHostAllocator() const { return m_pAllocator; }

private:
    IMemoryAllocator* m_pAllocator = nullptr;
};

// Plain byte buffers through the same choice of allocator.
class MemoryAllocatorHelper {
public:
    explicit MemoryAllocatorHelper(MemoryAllocator* allocator) : m_pAllocator(allocator) {}
    bool Allocate(void** out, unsigned long size);
    void Free(void* buffer);

private:
    MemoryAllocator* m_pAllocator;
};

class CFrame {
public:
    CFrame() = default;
    ~CFrame() { Clear(); }
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    void Clear();

    // Wraps a buffer without owning it. False when the pitch cannot hold a row of width x depth.
    bool Init(unsigned char* buffer, int width, int height, int byteSpan, int depth, PixelFormat format, bool flipped);
    // Wraps a host picture; false for a null record.
    bool Init(const FrameParams* params);
    // A view of a rectangle of `parent`; false unless the rectangle lies inside the parent.
    bool Init(CFrame* parent, int x, int y, int width, int height, bool flipped);
    // Allocates an owned picture; a depth of 1 always gives format 6.
    bool Init(int width, int height, int depth, MemoryAllocator* allocator, PixelFormat format, bool flipped);

    FrameParams GetFrameParams() const;

    // Start of row y (0 = first row as the frame addresses it).
    unsigned char* Row(int y) const { return m_pBuffer + static_cast<ptrdiff_t>(y) * m_nByteSpan; }
    template <class T>
    T* RowAs(int y) const { return reinterpret_cast<T*>(Row(y)); }

    unsigned char* m_pBuffer = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nByteSpan = 0;
    int32_t m_nPixelSpan = 0;
    int32_t m_nDepth = 0;
    bool m_bLocalAlloc = false;
    bool m_bFlipped = false;
    PixelFormat m_pfPixelFormat = kPixelFormatBGRA8;
    MemoryAllocator* m_pMemoryAllocator = nullptr;

private:
    IMemoryAllocator* m_pHostAllocator = nullptr;  // counted; set when the host allocated m_pBuffer
};
