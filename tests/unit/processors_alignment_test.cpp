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
