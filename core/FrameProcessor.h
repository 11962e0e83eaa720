// The host's picture utilities: copying, scaling, packed 4:2:2 conversions, flips and channel
// operations on the host's FrameParams records.
//
// Every operation is false for a null record, a record without a buffer, a pitch that cannot hold
// its row, or a channel number outside 0..3. Operations that hand pictures to a primitive pick it
// by the source's pixel format and take only destinations of the same depth, so float pictures are
// copied and scaled whole.
#pragma once

#include <cstdint>

#include "core/Interfaces.h"
#include "core/ObjectBase.h"

// A rectangle whose right and bottom are inclusive.
struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(tagRECT) == 16);

class FrameProcessor : public IFrameProcessor {
public:
    FrameProcessor() = default;
    ~FrameProcessor() override = default;
    FrameProcessor(const FrameProcessor&) = delete;
    FrameProcessor& operator=(const FrameProcessor&) = delete;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    bool Copy(FrameParams* src, FrameParams* dst) override;
    bool Resize(FrameParams* src, FrameParams* dst, int mode) override;
    bool ReverseChannels(FrameParams* src, FrameParams* dst) override;
    bool YUY2ToRGBA(FrameParams* src, FrameParams* dst, unsigned char alpha, IMemoryAllocator* allocator) override;
    bool RGBAToYUY2(FrameParams* src, FrameParams* dst, IMemoryAllocator* allocator) override;
    bool SetChannelValue(FrameParams* frame, unsigned channel, unsigned value) override;
    bool AlphaBlend(FrameParams* dst, FrameParams* foreground, FrameParams* background, bool premultiplied) override;
    bool SwapChannels(FrameParams* frame, unsigned* order) override;
    bool AlphaPremul(FrameParams* frame) override;
    bool AppleR4FLToARGB32(FrameParams* src, FrameParams* dst) override;
    bool ARGB32ToAppleR4FL(FrameParams* src, FrameParams* dst) override;
    bool FlipFrame(FrameParams* src, FrameParams* dst) override;
    bool FlipFrame(FrameParams* frame) override;
    bool CopyChannel(FrameParams* src, FrameParams* dst, int srcChannel, int dstChannel) override;
    bool InvertChannel(FrameParams* frame, int channel) override;
    bool SqrInPlace(FrameParams* frame) override;
    bool SqrtInPlace(FrameParams* frame) override;
    bool ThresholdLTInPlace(FrameParams* frame, const float* levels) override;

    // Follows the interface's operations in the table; hosts reach it only by that position. Scales
    // `rect` of the source (which must lie inside it), cut to the destination's size from its
    // top-left corner, to the destination.
    virtual bool ResizeCrop(FrameParams* src, tagRECT* rect, FrameParams* dst, int mode);

private:
    CRefCount m_nRefCount;
};
