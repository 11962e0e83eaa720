/*
 * Exercises CFrame over memory it borrows from a caller, shares with a parent frame or allocates
 * itself, along with the allocator classes behind the last case. A frame is set up through one of
 * the Init overloads, and the tests then read its public fields for the resulting pointer, pitch
 * and flip flag. A refusal shows as a false return. The allocation tests go from a MemoryAllocator
 * without a host to one backed by a counting host allocator, whose live counts tell where memory
 * came from and whether it went back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Frame.h"
#include "host/VideoHost.h"

namespace {

TEST(Frame, NegativePitchAddressesLowestRowAndFlipsFlag) {
    std::vector<unsigned char> pixels(4 * 3 * 5);
    for (bool flipped : {false, true}) {
        // The pointer names the last row in memory, byte 48 of 60, and the pitch of -12 walks back
        // from there. Init has to step back (5 - 1) x 12 bytes to reach pixels.data(), make the
        // pitch positive and invert the flag, so that the same picture is described.
        FrameParams p{pixels.data() + 12 * 4, 3, 5, -12, 4, 0, 0, kPixelFormatBGRA8, flipped};
        CFrame f;
        ASSERT_TRUE(f.Init(&p));
        EXPECT_EQ(f.m_pBuffer, pixels.data());
        EXPECT_EQ(f.m_nByteSpan, 12);
        EXPECT_EQ(f.m_nPixelSpan, 3);
        EXPECT_EQ(f.m_bFlipped, !flipped);
        FrameParams back = f.GetFrameParams();
        EXPECT_EQ(back.nByteSpan, 12);
        EXPECT_EQ(back.bFlipped, !flipped);
        EXPECT_EQ(back.pBuffer, pixels.data());
        EXPECT_FALSE(f.m_bLocalAlloc);
    }
}

TEST(Frame, RejectsHostPitchSmallerThanARow) {
    std::vector<unsigned char> pixels(64);
    // A row needs width x depth bytes, held against the magnitude of the pitch: 4 x 4 = 16 fits 16
    // and -16 but not 15 or -15, and 3 x 16 = 48 exceeds 32. Zero width with zero pitch is
    // accepted.
    struct Case {
        int width, pitch, depth;
        bool ok;
    } cases[] = {{4, 16, 4, true}, {4, 15, 4, false}, {4, -15, 4, false}, {4, -16, 4, true},
                 {2, 32, 16, true}, {3, 32, 16, false}, {0, 0, 4, true}};
    for (const Case& c : cases) {
        CFrame f;
        FrameParams p{pixels.data(), c.width, 1, c.pitch, c.depth, 0, 0, kPixelFormatBGRA8, false};
        EXPECT_EQ(f.Init(&p), c.ok) << c.width << " px, pitch " << c.pitch;
    }
    CFrame f;
    EXPECT_FALSE(f.Init(static_cast<const FrameParams*>(nullptr)));
}

TEST(Frame, ViewsStayInsideTheirParent) {
    std::vector<unsigned char> pixels(4 * 8 * 6);
    CFrame parent;
    ASSERT_TRUE(parent.Init(pixels.data(), 8, 6, 32, 4, kPixelFormatARGB8, false));
    CFrame view;
    ASSERT_TRUE(view.Init(&parent, 2, 3, 4, 2, true));
    // The view starts 104 bytes in and keeps the parent's pitch, because its 16-byte rows still
    // lie 32 bytes apart.
    EXPECT_EQ(view.m_pBuffer, pixels.data() + 3 * 32 + 2 * 4);
    EXPECT_EQ(view.m_nByteSpan, 32);
    EXPECT_EQ(view.m_pfPixelFormat, kPixelFormatARGB8);
    EXPECT_TRUE(view.m_bFlipped);
    view.Clear();
    EXPECT_EQ(parent.m_pBuffer, pixels.data());

    // Sizes count from the offset: 7 + 2 passes the width of 8, and 5 + 2 passes the height of 6.
    struct Case {
        int x, y, w, h;
    } bad[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {7, 0, 2, 1}, {0, 5, 1, 2}, {0, 0, 9, 1}, {0, 0, -1, 1}};
    for (const Case& c : bad) {
        CFrame v;
        EXPECT_FALSE(v.Init(&parent, c.x, c.y, c.w, c.h, false)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(v.m_pBuffer, nullptr);
    }
    CFrame whole;
    EXPECT_TRUE(whole.Init(&parent, 0, 0, 8, 6, false));
}

TEST(Frame, FallbackAllocationByDepth) {
    struct Case {
        int depth;
        bool ok;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {16, true}, {5, false}, {0, false}};
    for (const Case& c : cases) {
        CFrame f;
        MemoryAllocator allocator(nullptr);
        EXPECT_EQ(f.Init(7, 3, c.depth, &allocator, kPixelFormatBGRA8, false), c.ok) << c.depth;
        if (c.ok) {
            EXPECT_GE(f.m_nByteSpan, 7 * c.depth);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(f.m_pBuffer) % 64, 0u);
            EXPECT_EQ(f.m_nByteSpan % 64, 0);
            EXPECT_TRUE(f.m_bLocalAlloc);
            std::memset(f.Row(2), 0xAB, 7 * c.depth);  // the last row is writable
        }
    }
    // One byte per pixel overrides the requested BGRA8 with Gray8, and a null allocator is
    // accepted.
    CFrame gray;
    ASSERT_TRUE(gray.Init(5, 5, 1, nullptr, kPixelFormatBGRA8, true));
    EXPECT_EQ(gray.m_pfPixelFormat, kPixelFormatGray8);
    EXPECT_EQ(gray.m_pMemoryAllocator, nullptr);
}

TEST(Frame, HostAllocationIsFreedThroughTheHostEvenAfterTheRenderAllocatorIsGone) {
    host::CountingAllocator counting;
    host::VideoHost videoHost;
    videoHost.SetAllocator(&counting);
    counting.SetPitchPadding(40);
    {
        // The frame is declared outside the allocator's scope so that it outlives it and must
        // still release its picture through the host.
        CFrame frame;
        {
            MemoryAllocator allocator(&videoHost);
            ASSERT_NE(allocator.GetHostAllocator(), nullptr);
            ASSERT_TRUE(frame.Init(10, 4, 4, &allocator, kPixelFormatBGRA8, false));
            EXPECT_EQ(counting.LivePictures(), 1);
            // A 10-pixel row takes 40 bytes, and the host adds 40 of padding.
            EXPECT_GE(frame.m_nByteSpan, 80);
        }
        EXPECT_EQ(counting.LivePictures(), 1);
    }
    EXPECT_EQ(counting.LivePictures(), 0);
    EXPECT_EQ(counting.ForeignFrees(), 0);
    EXPECT_EQ(counting.References(), 1);

    // A refused allocation leaves an empty, harmless frame; no fallback to the image layer.
    MemoryAllocator allocator(&videoHost);
    counting.FailAllocation(1);
    CFrame refused;
    EXPECT_FALSE(refused.Init(10, 4, 4, &allocator, kPixelFormatBGRA8, false));
    EXPECT_EQ(refused.m_pBuffer, nullptr);
    EXPECT_EQ(counting.LivePictures(), 0);
}

TEST(Frame, ByteBuffersGoThroughTheSameAllocator) {
    host::CountingAllocator counting;
    host::VideoHost videoHost;
    videoHost.SetAllocator(&counting);
    MemoryAllocator withHost(&videoHost);
    MemoryAllocatorHelper helper(&withHost);
    void* p = nullptr;
    ASSERT_TRUE(helper.Allocate(&p, 100));
    EXPECT_EQ(counting.LiveBuffers(), 1);
    helper.Free(p);
    EXPECT_EQ(counting.LiveBuffers(), 0);
    EXPECT_FALSE(helper.Allocate(&p, 0));
    EXPECT_FALSE(helper.Allocate(nullptr, 10));

    MemoryAllocatorHelper plain(nullptr);
    ASSERT_TRUE(plain.Allocate(&p, 10));
    plain.Free(p);

    unsigned char* picture = nullptr;
    int pitch = 0;
    MemoryAllocator none(nullptr);
    EXPECT_FALSE(none.AllocatePicture(&picture, 0, 3, 4, &pitch));
    EXPECT_FALSE(none.AllocatePicture(&picture, 3, 3, 4, nullptr));
}

}  // namespace
