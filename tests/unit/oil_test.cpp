// Oil on the processor: the sizes it derives, the mode filter against a literal walk of its
// windows, the colour scaling of whole renders, and a preset slot with its upper half.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "effects/Oil.h"
#include "host/VideoHost.h"

namespace {

TEST(OilSettings, BrushAndMedianRadiiFollowTheHeightAndFields) {
    struct Case {
        int height, fieldFactor;
        float brush, smoothing;
        int rx, ry, mx, my;
    } cases[] = {
        {240, 1, 0, 0.38f, 2, 2, 1, 1},
        {119, 1, 0, 0.38f, 0, 1, 0, 1},      // under 120 lines the window is one pixel wide
        {1080, 2, 0.21f, 0.38f, 23, 11, 12, 6},  // fields double the scale, the radii down are halved
        {1080, 1, 0.21f, 0.38f, 11, 11, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " lines, field factor " << c.fieldFactor);
        COilPaint effect;
        host::VideoHost video;
        video.LoadDefaults(&effect);
        video.SetFloat(3, c.brush);
        video.SetFloat(4, c.smoothing);
        const COilPaint::Settings s = COilPaint::ReadSettings(&video, c.height, c.fieldFactor);
        EXPECT_EQ(s.nRx, c.rx);
        EXPECT_EQ(s.nRy, c.ry);
        EXPECT_EQ(s.nMx, c.mx);
        EXPECT_EQ(s.nMy, c.my);
    }
    EXPECT_FALSE(COilPaint::TwoMedians(500, 1));
    EXPECT_TRUE(COilPaint::TwoMedians(501, 1));
    EXPECT_TRUE(COilPaint::TwoMedians(251, 2));
}

TEST(OilPresets, ColorAndBrightnessSlotsCarryTheirUpperWords) {
    COilPaint effect;
    EXPECT_STREQ(effect.EnumPreset(0), "Bright");
    EffectParam slot{};
    ASSERT_TRUE(effect.EnumPresetData(0, 1, &slot));
    EXPECT_EQ(slot.Value.llValue, 0x3F8000003F7AE148ull);
    ASSERT_TRUE(effect.EnumPresetData(0, 2, &slot));
    EXPECT_EQ(slot.Value.llValue >> 32, 0x3F02FA0Cull);
    ASSERT_TRUE(effect.EnumPresetData(0, 3, &slot));
    EXPECT_EQ(slot.Value.llValue >> 32, 0u);
    EXPECT_FALSE(effect.EnumPresetData(8, 0, &slot));
    EXPECT_FALSE(effect.EnumPresetData(0, 6, &slot));
}

// A picture of BGRA words, rows top first.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Wrap(CFrame& frame) {
        return frame.Init(reinterpret_cast<unsigned char*>(pixels.data()), width, height, width * 4, 4,
                          kPixelFormatBGRA8, false);
    }
};

int BinOf(uint32_t pixel) {
    unsigned char bytes[4];
    std::memcpy(bytes, &pixel, 4);
    return COilPaint::Bin(bytes);
}

// The filter's windows walked as they are defined: column-top tables and running tables, every
// pixel that enters storing its colour, the first maximum searched for every output pixel.
Picture LiteralModeFilter(Picture& e, int rx, int ry) {
    Picture q(e.width - 2 * rx, e.height - 2 * ry);
    uint32_t topCount[256] = {}, topColour[256] = {}, count[256], colour[256];
    auto add = [&](uint32_t* n, uint32_t* c, uint32_t px) {
        c[BinOf(px)] = px;
        ++n[BinOf(px)];
    };
    auto mode = [](const uint32_t* n) {
        int best = 0;
        for (int b = 1; b < 256; ++b)
            if (n[b] > n[best])
                best = b;
        return best;
    };
    for (int x = 0; x < q.width; ++x) {
        if (x == 0) {
            for (int r = 0; r <= 2 * ry; ++r)
                for (int c = 0; c <= 2 * rx; ++c)
                    add(topCount, topColour, e.at(c, r));
            q.at(0, 0) = topColour[mode(topCount)];
            std::memcpy(count, topCount, sizeof count);
            std::memcpy(colour, topColour, sizeof colour);
        } else {
            std::memcpy(count, topCount, sizeof count);
            std::memcpy(colour, topColour, sizeof colour);
            for (int r = 0; r <= 2 * ry; ++r) {
                --count[BinOf(e.at(x - 1, r))];
                add(count, colour, e.at(x + 2 * rx, r));
            }
            q.at(x, 0) = colour[mode(count)];
            std::memcpy(topCount, count, sizeof count);
            std::memcpy(topColour, colour, sizeof colour);
        }
        for (int y = 1; y < q.height; ++y) {
            for (int c = 0; c <= 2 * rx; ++c) {
                --count[BinOf(e.at(x + c, y - 1))];
                add(count, colour, e.at(x + c, y + 2 * ry));
            }
            q.at(x, y) = colour[mode(count)];
        }
    }
    return q;
}

Picture Filter(Picture& e, int rx, int ry) {
    Picture q(e.width - 2 * rx, e.height - 2 * ry);
    CFrame ef, qf;
    EXPECT_TRUE(e.Wrap(ef) && q.Wrap(qf));
    std::vector<uint32_t> tables(1024, 0xA5A5A5A5u);  // the filter clears what it needs
    std::vector<unsigned char> bins(e.pixels.size(), 0xA5);
    EXPECT_TRUE(COilPaint::ModeFilter(ef, qf, rx, ry, tables.data(), bins.data()));
    return q;
}

// A grey pixel lands in the bin of its grey value; a second colour word for the same bin differs
// in alpha only.
uint32_t Grey(int v, int alpha = 255) { return uint32_t(v) * 0x010101u | uint32_t(alpha) << 24; }

TEST(OilModeFilter, TiesAndColoursFollowTheOrderPixelsEnter) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint32_t> bordered;  // rows top first; rx = ry = 1
        std::vector<uint32_t> expected;
    } cases[] = {
        {"a tie goes to the lower bin", 3, 3,
         {Grey(100), Grey(100), Grey(50, 1), Grey(100), Grey(50, 2), Grey(200), Grey(50, 3), Grey(100), Grey(50, 4)},
         {Grey(50, 4)}},
        // Every bin once: the lowest bin wins, with the colour of the pixel that entered it last,
        // (0, 1), which has left the second window.
        {"every bin once", 4, 3,
         {Grey(90), Grey(10, 1), Grey(91), Grey(92), Grey(10, 2), Grey(93), Grey(94), Grey(95), Grey(96), Grey(97),
          Grey(98), Grey(99)},
         {Grey(10, 2), Grey(10, 2)}},
        // At (1, 1) bin 10 holds only (1, 1) itself, but (3, 0) entered it later with the column top
        // and left with the top row: its colour stays.
        {"the column top's colour", 4, 4,
         {Grey(90), Grey(91), Grey(92), Grey(10, 7), Grey(93), Grey(10, 1), Grey(94), Grey(95), Grey(96), Grey(97),
          Grey(98), Grey(99), Grey(100), Grey(101), Grey(102), Grey(103)},
         {Grey(10, 1), Grey(10, 7), Grey(10, 1), Grey(10, 7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture e(c.width, c.height);
        e.pixels = c.bordered;
        EXPECT_EQ(LiteralModeFilter(e, 1, 1).pixels, c.expected) << "the literal walk";
        EXPECT_EQ(Filter(e, 1, 1).pixels, c.expected);
    }
}

TEST(OilModeFilter, MatchesTheLiteralWalkOnPicturesFullOfTies) {
    // Few bins and several colours per bin make ties and stale colours common.
    std::mt19937 random(7);
    for (auto [w, h, rx, ry] : {std::array<int, 4>{9, 7, 1, 1}, {23, 17, 2, 3}, {30, 12, 0, 1}, {16, 40, 4, 2}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << ", rx " << rx << ", ry " << ry);
        Picture e(w + 2 * rx, h + 2 * ry);
        for (uint32_t& px : e.pixels)
            px = Grey(40 * int(random() % 4), int(random() % 3));
        EXPECT_EQ(Filter(e, rx, ry).pixels, LiteralModeFilter(e, rx, ry).pixels);
    }
}

TEST(OilModeFilter, RefusesFramesThatAreNotColourBytes) {
    Picture e(5, 5), q(3, 3);
    CFrame ef, qf, grey;
    ASSERT_TRUE(e.Wrap(ef) && q.Wrap(qf));
    std::vector<unsigned char> bytes(25);
    ASSERT_TRUE(grey.Init(bytes.data(), 5, 5, 5, 1, kPixelFormatGray8, false));
    std::vector<uint32_t> tables(1024);
    std::vector<unsigned char> bins(25);
    EXPECT_FALSE(COilPaint::ModeFilter(grey, qf, 1, 1, tables.data(), bins.data()));
    EXPECT_FALSE(COilPaint::ModeFilter(ef, qf, 1, 1, nullptr, bins.data()));
}

// Two flat halves, blue above red, through the whole render.
struct Halves {
    std::vector<unsigned char> src, dst;
    FrameParams s, d;
    static constexpr int kWidth = 12, kHeight = 16;
    Halves() : src(kWidth * kHeight * 4), dst(src.size(), 0x5A) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                unsigned char* p = &src[(y * kWidth + x) * 4];
                const bool blue = y < kHeight / 2;
                p[0] = blue ? 255 : 0;
                p[1] = 0;
                p[2] = blue ? 0 : 255;
                p[3] = 200;
            }
        const int pitch = kWidth * 4;
        s = FrameParams{src.data(), kWidth, kHeight, pitch, 4, 0, 0, kPixelFormatBGRA8, false};
        d = FrameParams{dst.data(), kWidth, kHeight, pitch, 4, 0, 0, kPixelFormatBGRA8, false};
    }
    const unsigned char* At(int x, int y) const { return &dst[(y * kWidth + x) * 4]; }
};

TEST(OilRender, HueScalingOfFlatColours) {
    struct Case {
        float shift, blend;
        unsigned char red[3];  // what the red half becomes, B G R
        unsigned char blue[3];
    } cases[] = {
        // Hue is read with blue as red: blue has hue 0 and stays, red has 240 degrees and turns.
        {0.745f, 1, {247, 0, 255}, {255, 0, 0}},
        {1.0f, 1, {255, 0, 0}, {255, 0, 0}},  // a full turn is hue 0
        {1.0f, 0, {0, 0, 255}, {255, 0, 0}},  // Blend 0 gives the source back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Color Shift " << c.shift << ", Blend " << c.blend);
        COilPaint effect;
        host::VideoHost video;
        video.LoadDefaults(&effect);
        video.SetFloat(0, c.shift);
        video.SetFloat(1, 0.5f);
        video.SetFloat(2, 0.5f);
        video.SetFloat(5, c.blend);
        Halves h;
        ASSERT_TRUE(effect.Render(&video, &h.s, nullptr, &h.d, nullptr));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(h.At(5, 0)[i], c.blue[i]) << "channel " << i;
            EXPECT_EQ(h.At(5, Halves::kHeight - 1)[i], c.red[i]) << "channel " << i;
        }
        EXPECT_EQ(h.At(5, 0)[3], 200);
    }
}

TEST(OilRender, ABottomUpFrameGivesTheTopDownPicture) {
    // Red and grey 76 share bin 76, so which of them a window shows depends on the order pixels
    // enter it: the walk must go down the picture, not down memory.
    const int w = 14, h = 11;
    std::mt19937 random(3);
    std::vector<unsigned char> picture(w * h * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        const bool red = random() % 2;
        picture[i] = red ? 0 : 76;
        picture[i + 1] = red ? 0 : 76;
        picture[i + 2] = red ? 255 : 76;
        picture[i + 3] = 255;
    }
    auto render = [&](bool bottomUp) {
        std::vector<unsigned char> src(picture.size()), dst(picture.size());
        for (int y = 0; y < h; ++y)
            std::memcpy(&src[(bottomUp ? h - 1 - y : y) * w * 4], &picture[y * w * 4], w * 4);
        // A bottom-up record addresses its top row, the last in memory, and walks back.
        unsigned char* top = bottomUp ? &src[(h - 1) * w * 4] : src.data();
        unsigned char* out = bottomUp ? &dst[(h - 1) * w * 4] : dst.data();
        FrameParams s{top, w, h, bottomUp ? -w * 4 : w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        FrameParams d{out, w, h, bottomUp ? -w * 4 : w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        COilPaint effect;
        host::VideoHost video;
        video.LoadDefaults(&effect);
        video.SetFloat(3, 1);  // a wide window
        video.SetFloat(4, 0);
        video.SetFloat(5, 1);
        EXPECT_TRUE(effect.Render(&video, &s, nullptr, &d, nullptr));
        std::vector<unsigned char> rows(dst.size());
        for (int y = 0; y < h; ++y)
            std::memcpy(&rows[y * w * 4], &dst[(bottomUp ? h - 1 - y : y) * w * 4], w * 4);
        return rows;
    };
    EXPECT_EQ(render(true), render(false));
}

TEST(OilRender, RefusesWhatItCannotWork) {
    COilPaint effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    Halves h;
    h.s.pfPixelFormat = kPixelFormatGray8;
    h.d.pfPixelFormat = kPixelFormatGray8;
    EXPECT_FALSE(effect.Render(&video, &h.s, nullptr, &h.d, nullptr));
    EXPECT_EQ(h.dst, std::vector<unsigned char>(h.dst.size(), 0x5A));
    EXPECT_FALSE(effect.Render(nullptr, &h.s, nullptr, &h.d, nullptr));
}

}  // namespace
