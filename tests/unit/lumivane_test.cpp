// Lumivane Plus on the processor: the halo's sizes, the box one bright pixel lights, the renders
// that must give the source back, and small frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/Lumivane.h"
#include "host/VideoHost.h"

namespace {

// The defaults pass through a host, as they do for a render, and come back by value, so they
// outlive the host and the effect made here.
CLumivane::Settings Defaults() {
    host::VideoHost host;
    CLumivane effect;
    host.LoadDefaults(&effect);
    return CLumivane::ReadSettings(&host);
}

// In these rows n is height × Halo / 10 × field factor, truncated and made even, and d is n + 1.
// For 240 lines as fields, 17.28 becomes 17, then 16, so d is 17 and the mask, at half height, is
// 8 lines.
TEST(LumivaneSizes, FollowTheHeightTheHaloAndTheFields) {
    struct Case {
        int height, field;
        float halo;
        int d, maskHeight;
        bool empty;
    } cases[] = {
        {1080, 1, 0.36f, 39, 39, false},  // 38.88: n = 38
        {480, 2, 0.36f, 35, 17, false},   // a field: 2 x 17.28, n = 34
        {1080, 1, 0.0f, 1, 1, true},      // the dilation copies
        {240, 1, 0.36f, 9, 9, false},
        {240, 2, 0.36f, 17, 8, false},
        {4, 1, 1.0f, 1, 1, true},         // 0.4: n = 0
        {30, 2, 1.0f, 7, 3, false},       // n = 6, the lowest bit cleared
    };
    CLumivane::Settings s = Defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " lines, field factor " << c.field << ", Halo " << c.halo);
        s.fHalo = c.halo;
        const CLumivane::Halo h = CLumivane::Sizes(s, c.height, c.field);
        EXPECT_EQ(h.d, c.d);
        // An even n makes d odd, which gives the box a centre pixel.
        EXPECT_EQ(h.n % 2, 0);
        EXPECT_EQ(h.maskHeight, c.maskHeight);
        EXPECT_EQ(h.Empty(), c.empty);
    }
    s.fEdges = 1;
    s.fBlend = 0.5f;
    const CLumivane::Halo h = CLumivane::Sizes(s, 100, 1);
    EXPECT_EQ(h.edgeWeight, 255);
    // 0.5 × 255 is 127.5, and the weight is truncated to 127, not rounded up to 128.
    EXPECT_EQ(h.blendWeight, 127);
}

TEST(LumivaneKernels, AreSymmetricAndSumToOne) {
    // Each array has 16 entries, of which the first nine are the kernel. Entry i must equal entry
    // 8 - i, and the remaining seven must be zero.
    for (const float* k : {CLumivane::afSharpenKernel, CLumivane::afSoftKernel}) {
        float sum = 0;
        for (int i = 0; i < 9; ++i) {
            sum += k[i];
            EXPECT_EQ(k[i], k[8 - i]) << i;
        }
        // A sum of one keeps the brightness of an even area. The tolerance allows for float
        // rounding in the addition.
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        for (int i = 9; i < 16; ++i)
            EXPECT_EQ(k[i], 0) << i;
    }
}

// A BGRA picture through Render; the destination comes back.
struct Frames {
    // s and d point into the two vectors, so a Frames must not be copied and its vectors must not
    // be resized. src is declared before dst because dst takes its size from it. The destination
    // starts as 0x5A, which makes untouched bytes recognisable.
    int width, height;
    std::vector<unsigned char> src, dst;
    FrameParams s{}, d{};
    Frames(int w, int h, unsigned char fill = 0) : width(w), height(h), src(static_cast<size_t>(w) * h * 4, fill), dst(src.size(), 0x5A) {
        s = FrameParams{src.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        d = FrameParams{dst.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        // The fourth byte of each BGRA pixel is alpha, made opaque whatever the fill.
        for (size_t i = 3; i < src.size(); i += 4)
            src[i] = 255;
    }
    // There is no range check: x and y must lie inside the frame.
    unsigned char* At(std::vector<unsigned char>& v, int x, int y) { return &v[(static_cast<size_t>(y) * width + x) * 4]; }
};

struct Box {
    // The limits start inside out, so the first lit pixel sets all four. If nothing is lit, the
    // width comes out negative and matches no expected size.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, peak = 0;
};

// Alpha is left out of the test for light, since it is opaque in black pixels too.
Box LitBox(Frames& f) {
    Box b;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const unsigned char* p = f.At(f.dst, x, y);
            const int v = std::max({p[0], p[1], p[2]});
            if (v == 0)
                continue;
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
            b.peak = std::max(b.peak, v);
        }
    return b;
}

// The boxes follow the 240-line sizes above: 9 plus one pixel on each side is 11, and Edges 1 adds
// another on each side, making 13. As fields, the 17 x 8 mask grows to 19 x 10 in the same way.
TEST(LumivaneRender, OneBrightPixelLightsTheBoxOfItsHalo) {
    struct Case {
        const char* what;
        float edges;
        bool fields;
        int width, height;
    } cases[] = {
        {"Edges 0", 0, false, 11, 11},
        {"Edges 1", 1, false, 13, 13},
        {"Edges 0 as fields", 0, true, 19, 10},  // mask 17 x 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::VideoHost host;
        CLumivane effect;
        host.LoadDefaults(&effect);
        host.SetFloat(0, 0.5f);
        host.SetFloat(1, 0.5f);
        host.SetFloat(2, 0.5f);
        host.SetFloat(4, c.edges);
        host.SetFloat(5, 1);
        Frames f(64, 240);
        // The pixel is far enough from the borders that even the 19 pixel wide box is not clipped.
        unsigned char* p = f.At(f.src, 32, 120);
        p[0] = p[1] = p[2] = 255;
        RenderInfo info{};
        info.nRenderFlags = c.fields ? kRenderFlagFields : 0;
        info.nFieldMode = c.fields ? 0 : 3;
        ASSERT_TRUE(effect.Render(&host, &f.s, nullptr, &f.d, &info));
        const Box b = LitBox(f);
        EXPECT_EQ(b.x1 - b.x0 + 1, c.width);
        EXPECT_EQ(b.y1 - b.y0 + 1, c.height);
        // An exact value, one below the source's 255, so a change in the rounding of the weights
        // shows here.
        EXPECT_EQ(b.peak, 254);
    }
}

// Two routes to the same result: Blend set to zero directly, and a preset that leaves the picture
// alone.
TEST(LumivaneRender, NoBlendGivesTheSourceBack) {
    for (bool preset : {false, true}) {
        SCOPED_TRACE(preset ? "the preset Reset to None" : "Blend 0");
        host::VideoHost host;
        CLumivane effect;
        host.LoadDefaults(&effect);
        if (preset)
            ASSERT_TRUE(host.LoadPreset(&effect, 7));
        else
            host.SetFloat(5, 0);
        // A row is 23 × 4 = 92 bytes, so i / 92 is the row number and shifts the pattern from row
        // to row. Byte 92 is 3404 + 1, which wraps to 77. The pattern covers alpha as well, so
        // that must also come through unchanged.
        Frames f(23, 17);
        for (size_t i = 0; i < f.src.size(); ++i)
            f.src[i] = static_cast<unsigned char>(i * 37 + i / 92);
        ASSERT_TRUE(effect.Render(&host, &f.s, nullptr, &f.d, nullptr));
        EXPECT_EQ(f.dst, f.src);
    }
}

// Frames whose sides have no interior for the border fill's inset still render, and what the
// allocator left in new pictures never shows.
TEST(LumivaneRender, SmallFramesRenderWhateverNewPicturesHold) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {3, 7}, {7, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        std::vector<unsigned char> pictures[2];
        // The same picture is rendered twice, with new pictures filled with 0x00 and then 0xFF. A
        // scratch byte read before it was written would make the two results differ.
        for (int fill : {0x00, 0xFF}) {
            // Declared before the host that uses it, so it is destroyed after the host.
            host::CountingAllocator allocator;
            allocator.SetFillByte(static_cast<unsigned char>(fill));
            host::VideoHost host;
            host.SetAllocator(&allocator);
            CLumivane effect;
            host.LoadDefaults(&effect);
            Frames f(size[0], size[1]);
            for (size_t i = 0; i < f.src.size(); ++i)
                f.src[i] = static_cast<unsigned char>(i * 53);
            ASSERT_TRUE(effect.Render(&host, &f.s, nullptr, &f.d, nullptr));
            pictures[fill ? 1 : 0] = f.dst;
        }
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

TEST(LumivaneRender, ARefusedScratchFrameFailsAndWritesNothing) {
    // Refuses the first and then the second picture that is asked for, so the failure is met both
    // with nothing held and with one picture already granted.
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        host::CountingAllocator allocator;
        host::VideoHost host;
        host.SetAllocator(&allocator);
        CLumivane effect;
        host.LoadDefaults(&effect);
        Frames f(16, 12, 0x40);
        // Armed after the defaults are loaded, just before the render whose allocations are meant
        // to fail.
        allocator.FailAllocation(k);
        EXPECT_FALSE(effect.Render(&host, &f.s, nullptr, &f.d, nullptr));
        // The destination still holds its starting bytes, so a failed render leaves no partial
        // picture.
        EXPECT_EQ(f.dst, std::vector<unsigned char>(f.dst.size(), 0x5A));
        // With k = 2 the picture granted first has to be given back on the failing path.
        EXPECT_EQ(allocator.LivePictures(), 0);
    }
}

}  // namespace
