#include <gtest/gtest.h>

#include <vector>

#include "core/FrameProcessor.h"
#include "core/Frame.h"
#include "core/Processors.h"

namespace {

// A float picture whose pitch or start is off a float boundary was read misaligned.
TEST(ProcessorsRegression, FloatPicturesOffAFloatBoundaryAreRefused) {
    std::vector<float> storage(2 * 64 * 4 + 8, 0.5f);
    unsigned char* base = reinterpret_cast<unsigned char*>(storage.data());
    struct Case {
        int offset, pitch;
        bool ok;
    } cases[] = {{0, 32, true}, {0, 34, false}, {2, 32, false}, {4, 36, true}};
    for (const Case& c : cases) {
        CFrame src, dst;
        ASSERT_TRUE(src.Init(base + c.offset, 2, 3, c.pitch, 16, kPixelFormatBGRA32F, false));
        ASSERT_TRUE(dst.Init(2, 3, 16, nullptr, kPixelFormatBGRA32F, false));
        EXPECT_EQ(Processors::CCopy().Process(&src, &dst), c.ok) << c.offset << " " << c.pitch;

        FrameParams s = src.GetFrameParams(), d = dst.GetFrameParams();
        FrameProcessor processor;
        EXPECT_EQ(processor.Copy(&s, &d), c.ok) << c.offset << " " << c.pitch;
    }
}

}  // namespace

namespace {

// In place, the HSV conversion of an ARGB picture wrote the hue over the alpha before reading it.
TEST(ProcessorsRegression, InPlaceHSVOfASwappedPictureKeepsItsAlpha) {
    unsigned char argb[8] = {77, 255, 0, 0, 200, 0, 0, 255};  // A R G B: red, then blue
    CFrame frame;
    ASSERT_TRUE(frame.Init(argb, 2, 1, 8, 4, kPixelFormatARGB8, false));
    ASSERT_TRUE(Processors::CRGBToHSV().Process(&frame, &frame));
    EXPECT_EQ(argb[3], 77);
    EXPECT_EQ(argb[7], 200);

    float argbf[8] = {0.25f, 1, 0, 0, 0.75f, 0, 0, 1};
    CFrame frameF;
    ASSERT_TRUE(frameF.Init(reinterpret_cast<unsigned char*>(argbf), 2, 1, 32, 16, kPixelFormatARGB32F, false));
    ASSERT_TRUE(Processors::CRGBToHSV().Process(&frameF, &frameF));
    EXPECT_EQ(argbf[3], 0.25f);
    EXPECT_EQ(argbf[7], 0.75f);
}

}  // namespace
