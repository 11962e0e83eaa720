// The host's frame processor, driven through its records as a host would.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/FrameProcessor.h"
#include "processors_fixture.h"

// Declared with C linkage so that the name matches the library's unmangled entry point. The caller
// releases the library it gets.
extern "C" IEffectLibrary* GetEffectsLibrary();

using namespace easeltest;

namespace {

// Owns the one reference a new FrameProcessor starts with and gives it back at the end of the
// scope. Don't copy it: the copy would release the same reference a second time.
struct Processor {
    FrameProcessor* p = new FrameProcessor();
    ~Processor() { p->Release(); }
    FrameProcessor* operator->() { return p; }
};

// What a frame argument is made of: a format and a depth (0: the format's own).
struct Arg {
    PixelFormat format;
    int depth = 0;
};
// Depth is left at 0 here, so these frames use the depth that belongs to their format.
const Arg kFloatARGB{kPixelFormatARGB32F}, kBGRA8{kPixelFormatBGRA8}, kGray32{kPixelFormatGray32F};
const Arg kPacked{kPixelFormatBGRA8, 2};  // two bytes per pixel, Y Cb Y Cr

// The record describes the frame's own pixels, so the TestFrame must stay alive as long as the
// record is used.
FrameParams Params(TestFrame& t) { return t.frame.GetFrameParams(); }

// The same picture described from its last row upward.
FrameParams BottomUp(TestFrame& t) {
    // With two rows and a pitch of P bytes, the record starts at Row(1) with a span of -P, so
    // stepping one row forward lands on Row(0). The pixels themselves don't move.
    FrameParams p = t.frame.GetFrameParams();
    p.pBuffer = t.frame.Row(t.m_height - 1);
    p.nByteSpan = -p.nByteSpan;
    return p;
}

// Takes the row padding and 64 bytes after the last row along with the pixels, so a stray write
// there also shows up in a comparison. The fixture's buffer has to reach that far.
std::vector<unsigned char> Snapshot(const TestFrame& t) {
    const unsigned char* first = t.SampleAt(0, 0, 0);
    return std::vector<unsigned char>(first, first + static_cast<size_t>(t.m_pitch) * t.m_height + 64);
}

// Compares only the given number of bytes. Callers pass width times depth, which keeps the padding
// at the end of a row out of the result.
bool RowsEqual(TestFrame& a, int rowA, TestFrame& b, int rowB, size_t bytes) {
    return std::memcmp(a.frame.Row(rowA), b.frame.Row(rowB), bytes) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The object

TEST(FrameProcessor, QueryInterfaceAndCounts) {
    Processor fp;
    const struct {
        const _GUID* iid;
        bool answers;
    } cases[] = {{&IID_IUnknown, true}, {&IID_FrameProcessor, true}, {&IID_EffectLibrary, false}, {&IID_PresetSaver, false}};
    for (const auto& c : cases) {
        // Starts as a non-null marker, so a refused query passes only if it really sets the
        // pointer to null.
        void* out = reinterpret_cast<void*>(0x1);
        const HRESULT hr = fp->QueryInterface(*c.iid, &out);
        EXPECT_EQ(hr, c.answers ? S_OK : E_NOINTERFACE);
        // Both accepted identifiers must give the address of the IFrameProcessor base. The cast to
        // that base comes before the cast to void*, because a base can sit at another address than
        // the whole object.
        EXPECT_EQ(out, c.answers ? static_cast<void*>(static_cast<IFrameProcessor*>(fp.p)) : nullptr);
        if (c.answers) {
            // A successful query takes a reference, 1 to 2, so releasing it must report 1 again.
            // Without this the count would grow with each accepted case.
            EXPECT_EQ(fp->Release(), 1u);
        }
    }
    EXPECT_EQ(fp->QueryInterface(IID_IUnknown, nullptr), E_FAIL);
    EXPECT_EQ(fp->AddRef(), 2u);
    EXPECT_EQ(fp->Release(), 1u);
}

TEST(FrameProcessor, TheLibraryHandsOutANewOneEachTime) {
    IEffectLibrary* lib = GetEffectsLibrary();
    ASSERT_NE(lib, nullptr);
    IFrameProcessor* a = lib->GetFrameProcessor();
    IFrameProcessor* b = lib->GetFrameProcessor();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Going to 2 shows that the caller was handed the object with a count of 1. No guard object is
    // used here, so the releases down to 0 are what free both processors; b must still work after
    // a is gone.
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
    lib->Release();
}

// Each operation succeeds on good records, and is false when any one of them is null or has no
// buffer.
TEST(FrameProcessor, EveryOperationRefusesANullRecordOrAMissingBuffer) {
    using Call = std::function<bool(FrameProcessor*, FrameParams**)>;
    // These are static so that the lambdas below can use them without a capture.
    static unsigned order[4] = {3, 2, 1, 0};
    static const float levels[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    static tagRECT rect{0, 0, 1, 1};
    // The length of args decides how many frames are built and how many record slots are spoiled
    // in turn, so it must match the number of records the call reads from r.
    const struct {
        const char* name;
        std::vector<Arg> args;
        Call call;
    } ops[] = {
        {"Copy", {kFloatARGB, kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->Copy(r[0], r[1]); }},
        {"Resize", {kFloatARGB, kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->Resize(r[0], r[1], 2); }},
        {"ReverseChannels", {kFloatARGB, kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->ReverseChannels(r[0], r[1]); }},
        {"YUY2ToRGBA", {kPacked, kBGRA8}, [](FrameProcessor* p, FrameParams** r) { return p->YUY2ToRGBA(r[0], r[1], 255, nullptr); }},
        {"RGBAToYUY2", {kBGRA8, kPacked}, [](FrameProcessor* p, FrameParams** r) { return p->RGBAToYUY2(r[0], r[1], nullptr); }},
        {"SetChannelValue", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->SetChannelValue(r[0], 1, 7); }},
        {"AlphaBlend", {kFloatARGB, kFloatARGB, kFloatARGB},
         [](FrameProcessor* p, FrameParams** r) { return p->AlphaBlend(r[0], r[1], r[2], false); }},
        {"SwapChannels", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->SwapChannels(r[0], order); }},
        {"AlphaPremul", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->AlphaPremul(r[0]); }},
        {"AppleR4FLToARGB32", {kFloatARGB, kFloatARGB},
         [](FrameProcessor* p, FrameParams** r) { return p->AppleR4FLToARGB32(r[0], r[1]); }},
        {"ARGB32ToAppleR4FL", {kFloatARGB, kFloatARGB},
         [](FrameProcessor* p, FrameParams** r) { return p->ARGB32ToAppleR4FL(r[0], r[1]); }},
        {"FlipFrame(src, dst)", {kFloatARGB, kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->FlipFrame(r[0], r[1]); }},
        {"FlipFrame(frame)", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->FlipFrame(r[0]); }},
        {"CopyChannel", {kFloatARGB, kGray32}, [](FrameProcessor* p, FrameParams** r) { return p->CopyChannel(r[0], r[1], 2, 0); }},
        {"InvertChannel", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->InvertChannel(r[0], 3); }},
        {"SqrInPlace", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->SqrInPlace(r[0]); }},
        {"SqrtInPlace", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->SqrtInPlace(r[0]); }},
        {"ThresholdLTInPlace", {kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->ThresholdLTInPlace(r[0], levels); }},
        {"ResizeCrop", {kFloatARGB, kFloatARGB}, [](FrameProcessor* p, FrameParams** r) { return p->ResizeCrop(r[0], &rect, r[1], 0); }},
    };
    Processor fp;
    for (const auto& op : ops) {
        // The frames are held by pointer so that growing the vector doesn't move a TestFrame that
        // an earlier record already describes.
        std::vector<std::unique_ptr<TestFrame>> frames;
        std::vector<FrameParams> good;
        for (const Arg& a : op.args) {
            frames.push_back(std::make_unique<TestFrame>(2, 2, a.format, a.depth));
            // The size after the push is the seed, so the frames of one operation get the patterns
            // 1, 2 and 3.
            frames.back()->FillPattern(static_cast<uint32_t>(frames.size()));
            good.push_back(Params(*frames.back()));
        }
        // Calls the operation once, with one slot spoiled according to how: 0 leaves all records
        // good, 1 passes a null record, 2 clears the buffer pointer. It works on a fresh copy of
        // the records, so one spoiled call doesn't affect the next.
        auto run = [&](size_t slot, int how) {
            std::vector<FrameParams> records = good;
            FrameParams* r[3] = {};
            for (size_t i = 0; i < records.size(); ++i)
                r[i] = &records[i];
            if (how == 1)
                r[slot] = nullptr;
            // r already points at this copy, so the change reaches the operation even though r was
            // filled earlier.
            if (how == 2)
                records[slot].pBuffer = nullptr;
            return op.call(fp.p, r);
        };
        // The unspoiled call has to succeed first; otherwise the refusals below could come from
        // bad arguments and prove nothing. AlphaBlend, with three records, is called 1 + 3 x 2 = 7
        // times.
        EXPECT_TRUE(run(0, 0)) << op.name;
        for (size_t slot = 0; slot < op.args.size(); ++slot) {
            EXPECT_FALSE(run(slot, 1)) << op.name << ": null record " << slot;
            EXPECT_FALSE(run(slot, 2)) << op.name << ": no buffer in record " << slot;
        }
    }

    // The arguments that are not records.
    TestFrame f(2, 2, kPixelFormatARGB32F), g(2, 2, kPixelFormatARGB32F);
    f.FillPattern(1);
    FrameParams a = Params(f), b = Params(g);
    EXPECT_FALSE(fp->SwapChannels(&a, nullptr));
    EXPECT_FALSE(fp->ThresholdLTInPlace(&a, nullptr));
    EXPECT_FALSE(fp->ResizeCrop(&a, nullptr, &b, 0));
    // g is the destination of the crop without a rectangle, so it must not have been written.
    EXPECT_TRUE(g.Intact());
}

// The wrapped operations each run the operation of their name, on the right frames.
TEST(FrameProcessor, WrappedOperationsOnOnePixel) {
    using P = Pixel;  // float ARGB in memory order: alpha, red, green, blue
    // The values are picked for easy results: the square root of 0.64 is 0.8, and that of 0.25 is
    // 0.5.
    const P in{0.5, 0.25, 0.75, 0.64};
    // Channel numbers count in memory order, so channel 2 is green here. The byte 51 becomes 51 /
    // 255 = 0.2, and premultiplying turns red into 0.25 x 0.5 = 0.125 while alpha stays 0.5.
    const struct {
        const char* name;
        std::function<bool(FrameProcessor*, FrameParams*, FrameParams*)> call;
        P expected;
        bool intoSecond;  // the result is in the second frame (initially zero)
    } cases[] = {
        {"SetChannelValue", [](FrameProcessor* p, FrameParams* f, FrameParams*) { return p->SetChannelValue(f, 2, 51); },
         {0.5, 0.25, 0.2, 0.64}, false},
        {"SwapChannels", [](FrameProcessor* p, FrameParams* f, FrameParams*) {
             // Each entry names the channel to read from, not the one to write to: output 0 takes
             // input 1 (0.25), and output 3 takes input 0 (0.5). Reading it the other way round
             // would give 0.64, 0.5, 0.25, 0.75.
             unsigned order[4] = {1, 2, 3, 0};
             return p->SwapChannels(f, order);
         }, {0.25, 0.75, 0.64, 0.5}, false},
        {"AlphaPremul", [](FrameProcessor* p, FrameParams* f, FrameParams*) { return p->AlphaPremul(f); },
         {0.5, 0.125, 0.375, 0.32}, false},
        {"InvertChannel", [](FrameProcessor* p, FrameParams* f, FrameParams*) { return p->InvertChannel(f, 1); },
         {0.5, 0.75, 0.75, 0.64}, false},
        {"SqrInPlace", [](FrameProcessor* p, FrameParams* f, FrameParams*) { return p->SqrInPlace(f); },
         {0.25, 0.0625, 0.5625, 0.4096}, false},
        {"SqrtInPlace", [](FrameProcessor* p, FrameParams* f, FrameParams*) { return p->SqrtInPlace(f); },
         {std::sqrt(0.5), 0.5, std::sqrt(0.75), 0.8}, false},
        {"ThresholdLTInPlace", [](FrameProcessor* p, FrameParams* f, FrameParams*) {
             // Each channel has its own level, and a value below it is raised to it. Alpha goes
             // from 0.5 to 0.6 and green from 0.75 to 0.8, while red and blue are already above
             // theirs and stay.
             const float levels[4] = {0.6f, 0.1f, 0.8f, 0.0f};
             return p->ThresholdLTInPlace(f, levels);
         }, {0.6, 0.25, 0.8, 0.64}, false},
        {"ReverseChannels", [](FrameProcessor* p, FrameParams* f, FrameParams* g) { return p->ReverseChannels(f, g); },
         {0.64, 0.75, 0.25, 0.5}, true},
        {"CopyChannel", [](FrameProcessor* p, FrameParams* f, FrameParams* g) { return p->CopyChannel(f, g, 1, 3); },
         {0, 0, 0, 0.25}, true},
    };
    Processor fp;
    for (const auto& c : cases) {
        TestFrame f(1, 1, kPixelFormatARGB32F), g(1, 1, kPixelFormatARGB32F);
        f.Set(0, 0, in);
        // Zeroed so that CopyChannel can be seen to write one channel only: red, 0.25, arrives in
        // channel 3 and the other three stay 0.
        g.Set(0, 0, P{0, 0, 0, 0});
        FrameParams a = Params(f), b = Params(g);
        ASSERT_TRUE(c.call(fp.p, &a, &b)) << c.name;
        // Operations in place are read back from the first frame, the two-frame ones from the
        // second.
        const P got = (c.intoSecond ? g : f).Get(0, 0);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(got[ch], c.expected[ch], 1e-6) << c.name << " channel " << ch;
    }

    // The Y'CbCr form and back returns the pixel; alpha is never touched.
    TestFrame f(1, 1, kPixelFormatARGB32F), g(1, 1, kPixelFormatARGB32F);
    f.Set(0, 0, in);
    FrameParams a = Params(f), b = Params(g);
    ASSERT_TRUE(fp->ARGB32ToAppleR4FL(&a, &b));
    // The weighted sum is 0.58796, and scaling by 219 / 255 gives about 0.505. Red is 0.25, so a
    // plain copy of the pixel could not pass.
    EXPECT_NEAR(g.Get(0, 0, 1), (0.299 * 0.25 + 0.587 * 0.75 + 0.114 * 0.64) * 219 / 255, 1e-5);  // Y', not red
    // Source and destination are the same record, so this also covers the conversion in place. The
    // tolerance is wider than above because the pixel has been through both conversions.
    ASSERT_TRUE(fp->AppleR4FLToARGB32(&b, &b));
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(g.Get(0, 0, ch), in[ch], 1e-3) << ch;
}

TEST(FrameProcessor, AlphaBlendWritesItsFirstRecordFromTheSecondOverTheThird) {
    Processor fp;
    TestFrame out(1, 1, kPixelFormatBGRA32F), fg(1, 1, kPixelFormatBGRA32F), bg(1, 1, kPixelFormatBGRA32F);
    // The foreground's alpha, channel 3 in this format, is 1, so the blend must give exactly the
    // foreground. Swapping the two inputs would give 0.9 in channel 0 instead of 0.2.
    fg.Set(0, 0, Pixel{0.2, 0.4, 0.6, 1.0});
    bg.Set(0, 0, Pixel{0.9, 0.8, 0.7, 1.0});
    FrameParams o = Params(out), f = Params(fg), b = Params(bg);
    ASSERT_TRUE(fp->AlphaBlend(&o, &f, &b, false));
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(out.Get(0, 0, c), fg.Get(0, 0, c));
    // The background is input only and must keep its value.
    EXPECT_FLOAT_EQ(bg.Get(0, 0, 0), 0.9f);
}

TEST(FrameProcessor, ChannelNumbersOutsideZeroToThreeAreFalse) {
    Processor fp;
    TestFrame four(2, 2, kPixelFormatARGB32F), one(2, 2, kPixelFormatGray32F), eight(2, 2, kPixelFormatBGRA8),
        gray8(2, 2, kPixelFormatGray8);
    for (TestFrame* t : {&four, &one, &eight, &gray8})
        t->FillPattern(3);
    // Taken after the frames are filled and before any call. The single comparison at the end
    // covers all the cases together, including writes to a frame that was meant as the source.
    const std::vector<std::vector<unsigned char>> before = {Snapshot(four), Snapshot(one), Snapshot(eight), Snapshot(gray8)};
    FrameParams f = Params(four), g = Params(one), e = Params(eight), h = Params(gray8);
    // The numbers cover one past the end, negative ones and the extremes. ~0u is the largest
    // unsigned value and would turn into -1 if it were narrowed to int, so a check for "less than
    // 4" on a signed copy would let it through.
    const std::function<bool()> cases[] = {
        [&] { return fp->SetChannelValue(&f, 4, 0); },
        [&] { return fp->SetChannelValue(&e, ~0u, 0); },
        [&] { return fp->InvertChannel(&f, -1); },
        [&] { return fp->InvertChannel(&e, 4); },
        [&] { return fp->InvertChannel(&g, 4); },  // one channel: the number must still be a channel's
        [&] { return fp->InvertChannel(&h, -7); },
        [&] { return fp->CopyChannel(&f, &g, 4, 0); },
        [&] { return fp->CopyChannel(&f, &g, 0, 4); },  // the one-channel side's number too
        [&] { return fp->CopyChannel(&g, &f, -1, 2); },
        [&] { return fp->CopyChannel(&e, &e, 0, INT_MAX); },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FALSE(cases[i]()) << "case " << i;
    const std::vector<std::vector<unsigned char>> after = {Snapshot(four), Snapshot(one), Snapshot(eight), Snapshot(gray8)};
    EXPECT_EQ(before, after);
}

// ---------------------------------------------------------------------------------------------
// Copy

TEST(FrameProcessor, CopyTakesWholePixelsOfEqualDepthsOrOneBytePerPixel) {
    // An ok of true asks for a byte-for-byte copy, so the channel order of the two formats may
    // differ as long as the depths agree.
    const struct {
        Arg src, dst;
        bool ok;
    } cases[] = {
        {{kPixelFormatBGRA32F}, {kPixelFormatBGRA32F}, true},  // floats whole, not the first quarter
        {{kPixelFormatARGB32F}, {kPixelFormatBGRA32F}, true},  // a copy, not a conversion
        {{kPixelFormatGray32F}, {kPixelFormatGray32F}, true},
        {{kPixelFormatBGRA8}, {kPixelFormatARGB8}, true},
        {{kPixelFormatBGRA8}, {kPixelFormatGray8}, true},    // the one case of unequal depths
        {{kPixelFormatBGRA32F}, {kPixelFormatGray8}, true},
        {{kPixelFormatGray8}, {kPixelFormatGray8}, true},
        {{kPixelFormatBGRA32F}, {kPixelFormatBGRA8}, false},  // 16-byte pixels into a 4-byte frame
        {{kPixelFormatBGRA8}, {kPixelFormatARGB32F}, false},
        {{kPixelFormatGray8}, {kPixelFormatBGRA8}, false},
        {{kPixelFormatBGRA32F, 4}, {kPixelFormatBGRA32F, 4}, false},  // a depth its format cannot have
    };
    Processor fp;
    for (const auto& c : cases) {
        // Neither frame contains the other: 3 x 2 into 2 x 3 leaves an overlap of 2 x 2, so width
        // and height must each be limited separately.
        TestFrame src(3, 2, c.src.format, c.src.depth), dst(2, 3, c.dst.format, c.dst.depth);
        src.FillPattern(5);
        FrameParams s = Params(src), d = Params(dst);
        EXPECT_EQ(fp->Copy(&s, &d), c.ok) << c.src.format << " -> " << c.dst.format;
        if (!c.ok) {
            // A refusal must come before the first write.
            EXPECT_TRUE(dst.Intact());
            continue;
        }
        // The 2 x 2 overlap: each row's first 2 x depth bytes of the destination.
        for (int y = 0; y < 2; ++y)
            EXPECT_TRUE(RowsEqual(dst, y, src, y, 2 * dst.m_depth)) << c.src.format << " -> " << c.dst.format << " row " << y;
        // The third row of the destination lies outside the overlap and must be left alone.
        EXPECT_TRUE(dst.IntactOutside(2, 2));
    }
}

// ---------------------------------------------------------------------------------------------
// Resize and ResizeCrop

TEST(FrameProcessor, ResizeAtFactorOneIsAnExactCopyInEveryModeAndFormat) {
    Processor fp;
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F, kPixelFormatARGB32F})
        for (int mode : {0, 1, 2, 7}) {
            // At equal sizes each destination pixel falls exactly on a source pixel, so no mode
            // has anything to blend and even the float formats must match bit for bit.
            TestFrame src(4, 3, format), dst(4, 3, format);
            src.FillPattern(9);
            FrameParams s = Params(src), d = Params(dst);
            ASSERT_TRUE(fp->Resize(&s, &d, mode)) << format << " mode " << mode;
            for (int y = 0; y < 3; ++y)
                EXPECT_TRUE(RowsEqual(dst, y, src, y, 4 * dst.m_depth)) << format << " mode " << mode;
            EXPECT_TRUE(dst.IntactOutside(4, 3));
        }
}

TEST(FrameProcessor, ResizeModeChoosesTheInterpolation) {
    // Halving samples halfway between pixels: nearest, linear and cubic each answer differently.
    const struct {
        // Mode 0 is nearest, 2 is cubic, and other numbers, such as 7 and -3, act like 1, linear.
        int mode;
        std::vector<int> expected;
    } cases[] = {{0, {0, 160, 0, 0}}, {1, {0, 80, 0, 0}}, {7, {0, 80, 0, 0}}, {-3, {0, 80, 0, 0}}, {2, {0, 90, 0, 0}}};
    Processor fp;
    for (const auto& c : cases) {
        TestFrame src(8, 1, kPixelFormatBGRA8), dst(4, 1, kPixelFormatBGRA8);
        // Only x = 3 is lit. Destination pixel 1 samples at 1.5 x 2 - 0.5 = 2.5, between source
        // pixels 2 and 3: nearest takes 160, linear gives 80, and cubic with a weight of 9/16
        // gives 90. Pixel 2 samples at 4.5, where the cubic weight of the lit pixel is negative,
        // so the result is held at 0.
        for (int x = 0; x < 8; ++x)
            src.Set(x, 0, Pixel{x == 3 ? 160.0 : 0.0, 0, 0, 255});
        FrameParams s = Params(src), d = Params(dst);
        ASSERT_TRUE(fp->Resize(&s, &d, c.mode));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Get(x, 0, 0), c.expected[x]) << "mode " << c.mode << " at " << x;
    }
}

TEST(FrameProcessor, NearestTwoByTwoToFourByFourGivesBlocksOfWholeFloatPixels) {
    Processor fp;
    TestFrame src(2, 2, kPixelFormatARGB32F), dst(4, 4, kPixelFormatARGB32F);
    src.FillPattern(4);
    FrameParams s = Params(src), d = Params(dst);
    ASSERT_TRUE(fp->Resize(&s, &d, 0));
    // Halving the index gives the source pixel: columns 0 and 1 come from 0, columns 2 and 3 from
    // 1. All four floats are compared, so moving only part of a 16-byte pixel would fail.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Get(x, y), src.Get(x / 2, y / 2)) << x << "," << y;
    EXPECT_TRUE(dst.IntactOutside(4, 4));
}

TEST(FrameProcessor, ResizeRefusesPicturesOfAnotherKind) {
    // Three kinds of refusal: formats that differ in depth, matching formats without four
    // channels, and formats the resize can't take as described, either through a wrong depth or
    // because they are GPU formats.
    const struct {
        Arg src, dst;
    } cases[] = {
        {{kPixelFormatBGRA8}, {kPixelFormatBGRA32F}},
        {{kPixelFormatARGB32F}, {kPixelFormatARGB8}},
        {{kPixelFormatGray8}, {kPixelFormatGray8}},
        {{kPixelFormatGray32F}, {kPixelFormatGray32F}},
        {{kPixelFormatBGRA32F, 4}, {kPixelFormatBGRA32F, 4}},
        {{kPixelFormatRGBA32F_GPU, 16}, {kPixelFormatRGBA32F_GPU, 16}},
    };
    Processor fp;
    for (const auto& c : cases) {
        TestFrame src(2, 2, c.src.format, c.src.depth), dst(3, 3, c.dst.format, c.dst.depth);
        src.FillPattern(2);
        FrameParams s = Params(src), d = Params(dst);
        // Right and bottom are inclusive, so this is the whole 2 x 2 source. The rectangle is
        // valid, and the refusal can only come from the formats.
        tagRECT all{0, 0, 1, 1};
        EXPECT_FALSE(fp->Resize(&s, &d, 1)) << c.src.format << " -> " << c.dst.format;
        EXPECT_FALSE(fp->ResizeCrop(&s, &all, &d, 1)) << c.src.format << " -> " << c.dst.format;
        EXPECT_TRUE(dst.Intact());
    }
}

TEST(FrameProcessor, ResizePassesABottomUpRecordOn) {
    Processor fp;
    TestFrame src(1, 2, kPixelFormatBGRA8), dst(1, 2, kPixelFormatBGRA8);
    src.Set(0, 0, Pixel{1, 1, 1, 1});
    src.Set(0, 1, Pixel{2, 2, 2, 2});
    // Only the source is reversed. Nearest at equal size moves the values 1 and 2 unblended, so
    // their order in the destination shows the direction in which the rows were read.
    FrameParams s = BottomUp(src), d = Params(dst);
    ASSERT_TRUE(fp->Resize(&s, &d, 0));
    // The record's first row is the lowest in memory.
    EXPECT_EQ(dst.Get(0, 0, 0), 2);
    EXPECT_EQ(dst.Get(0, 1, 0), 1);
}

TEST(FrameProcessor, ResizeCropCutsTheRectangleToTheDestinationFromItsCorner) {
    Processor fp;
    // Five columns and two rows of rectangle into three by two: its first three columns, at factor 1.
    TestFrame src(6, 3, kPixelFormatBGRA8), dst(3, 2, kPixelFormatBGRA8);
    src.FillPattern(6);
    FrameParams s = Params(src), d = Params(dst);
    // Inclusive edges make this 5 - 1 + 1 = 5 columns and 2 rows. The surplus columns are cut off
    // on the right; squeezing five columns into three would blend them.
    tagRECT rect{1, 1, 5, 2};
    ASSERT_TRUE(fp->ResizeCrop(&s, &rect, &d, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.Get(x, y), src.Get(1 + x, 1 + y)) << x << "," << y;

    // A float source with left 10 starts ten whole pixels into the row.
    TestFrame fsrc(12, 1, kPixelFormatBGRA32F), fdst(2, 1, kPixelFormatBGRA32F);
    fsrc.FillPattern(7);
    FrameParams fs = Params(fsrc), fd = Params(fdst);
    // Two columns, 10 and 11, match the destination's width. With 16-byte pixels the start is 160
    // bytes into the row, so an offset computed for 4-byte pixels would read pixel 2 or so
    // instead.
    tagRECT right{10, 0, 11, 0};
    ASSERT_TRUE(fp->ResizeCrop(&fs, &right, &fd, 0));
    EXPECT_EQ(fdst.Get(0, 0), fsrc.Get(10, 0));
    EXPECT_EQ(fdst.Get(1, 0), fsrc.Get(11, 0));
    EXPECT_TRUE(fdst.IntactOutside(2, 1));

    // A smaller rectangle is enlarged: one pixel fills the destination.
    tagRECT corner{11, 0, 11, 0};
    TestFrame big(3, 2, kPixelFormatBGRA32F);
    FrameParams b = Params(big);
    ASSERT_TRUE(fp->ResizeCrop(&fs, &corner, &b, 2));
    // The corner farthest from the start is checked in cubic mode. It must equal pixel 11, so the
    // neighbouring pixel 10, outside the rectangle, may not be blended in.
    EXPECT_NEAR(big.Get(2, 1, 0), fsrc.Get(11, 0, 0), 1e-6);
}

TEST(FrameProcessor, ResizeCropRectangleMustLieInsideTheSource) {
    // The source is 6 x 3, so the largest valid right and bottom are 5 and 2. A right edge left of
    // the left edge, or a bottom above the top, is refused and not swapped. In the last case the
    // width doesn't fit in an int, so the edges have to be checked before a width is worked out
    // from them.
    const struct {
        tagRECT rect;
        bool ok;
    } cases[] = {
        {{5, 2, 5, 2}, true},  // the last pixel
        {{0, 0, 5, 2}, true},
        {{-1, 0, 1, 1}, false},
        {{0, -1, 1, 1}, false},
        {{0, 0, 6, 1}, false},  // right is inclusive: 6 is past a width of 6
        {{0, 0, 1, 3}, false},
        {{3, 0, 2, 1}, false},
        {{0, 2, 1, 1}, false},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false},
    };
    Processor fp;
    for (const auto& c : cases) {
        TestFrame src(6, 3, kPixelFormatBGRA8), dst(2, 2, kPixelFormatBGRA8);
        src.FillPattern(8);
        FrameParams s = Params(src), d = Params(dst);
        tagRECT rect = c.rect;
        EXPECT_EQ(fp->ResizeCrop(&s, &rect, &d, 1), c.ok) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
        if (!c.ok) {
            EXPECT_TRUE(dst.Intact());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Packed 4:2:2

TEST(FrameProcessor, YUY2BlackWhiteAndGreyBothWays) {
    Processor fp;
    TestFrame bgra(6, 1, kPixelFormatBGRA8), packed(6, 1, kPixelFormatBGRA8, 2), back(6, 1, kPixelFormatBGRA8);
    // Each grey fills two neighbouring pixels, because a pair shares one Cb and one Cr in the
    // packed form. Equal pairs keep the result independent of how the two are combined.
    const double grey[3] = {0, 255, 128};
    for (int x = 0; x < 6; ++x)
        bgra.Set(x, 0, Pixel{grey[x / 2], grey[x / 2], grey[x / 2], 255});
    FrameParams b = Params(bgra), p = Params(packed), o = Params(back);
    ASSERT_TRUE(fp->RGBAToYUY2(&b, &p, nullptr));
    // Luma is 16 + grey x 219 / 255: black gives 16, white 235, and 128 gives 125.9, rounded to
    // 126. Cb and Cr are 128 for any grey.
    const int expected[12] = {16, 128, 16, 128, 235, 128, 235, 128, 126, 128, 126, 128};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(packed.Get(i / 2, 0, i % 2), expected[i]) << "byte " << i;
    EXPECT_TRUE(packed.IntactOutside(6, 1));

    // The packed form carries no alpha, so the 42 passed here must appear in each pixel rather
    // than the 255 the picture began with. Luma 126 expands to 110 x 255 / 219 = 128.1, which
    // rounds back to 128.
    ASSERT_TRUE(fp->YUY2ToRGBA(&p, &o, 42, nullptr));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(back.Get(x, 0), (Pixel{grey[x / 2], grey[x / 2], grey[x / 2], 42})) << x;
}

TEST(FrameProcessor, YUY2ConversionsRefuseRecordsThatDoNotHoldTheirRows) {
    Processor fp;
    // Runs one direction with records altered by spoil; the frames' memory itself stays valid. The
    // format applies to the BGRA side only. On each run the frame that would be written is checked
    // to be untouched.
    auto run = [&](bool toRGBA, const std::function<void(FrameParams& packed, FrameParams& bgra)>& spoil,
                   PixelFormat format = kPixelFormatBGRA8) {
        TestFrame packed(4, 2, kPixelFormatBGRA8, 2), bgra(4, 2, format);
        FrameParams p = Params(packed), b = Params(bgra);
        spoil(p, b);
        const bool ok = toRGBA ? fp->YUY2ToRGBA(&p, &b, 255, nullptr) : fp->RGBAToYUY2(&b, &p, nullptr);
        EXPECT_TRUE(toRGBA ? bgra.Intact() : packed.Intact());
        return ok;
    };
    for (bool toRGBA : {true, false}) {
        SCOPED_TRACE(toRGBA ? "YUY2ToRGBA" : "RGBAToYUY2");
        // One byte less than a row needs: 7 where four packed pixels take 8, and below 15 where
        // four BGRA pixels take 16.
        EXPECT_FALSE(run(toRGBA, [](FrameParams& p, FrameParams&) { p.nByteSpan = 2 * p.nWidth - 1; }));
        EXPECT_FALSE(run(toRGBA, [](FrameParams&, FrameParams& b) { b.nByteSpan = 4 * b.nWidth - 1; }));
        // A wider packed record than its pitch holds, even where the overlap would fit.
        EXPECT_FALSE(run(toRGBA, [](FrameParams& p, FrameParams& b) {
            // The pitch is 8 bytes and the width 5, which needs 10. The four pixels both frames
            // share would fit in 8, so the check has to use the record's own width.
            p.nByteSpan = 2 * b.nWidth;
            p.nWidth = b.nWidth + 1;
        }));
        // A negative pitch is refused on either side, unlike in Resize, which accepts bottom-up
        // records.
        EXPECT_FALSE(run(toRGBA, [](FrameParams& p, FrameParams&) { p.nByteSpan = -p.nByteSpan; }));
        EXPECT_FALSE(run(toRGBA, [](FrameParams&, FrameParams& b) { b.nByteSpan = -b.nByteSpan; }));
        EXPECT_FALSE(run(toRGBA, [](FrameParams& p, FrameParams&) { p.nWidth = 0; }));
        EXPECT_FALSE(run(toRGBA, [](FrameParams&, FrameParams& b) { b.nHeight = 0; }));
        // Only 8-bit BGRA, the primitives' order.
        EXPECT_FALSE(run(toRGBA, [](FrameParams&, FrameParams&) {}, kPixelFormatARGB8));
        // Nothing is spoiled here, so the format alone causes the refusal. This one has 16-byte
        // pixels, whereas the one before has the right depth but another channel order.
        EXPECT_FALSE(run(toRGBA, [](FrameParams&, FrameParams&) {}, kPixelFormatBGRA32F));
    }
}

// ---------------------------------------------------------------------------------------------
// Flips

TEST(FrameProcessor, FlipInPlaceReversesRowsAndKeepsAnOddMiddleRow) {
    Processor fp;
    // One row has nothing to swap, three keep their middle row, and four are two full swaps.
    for (int height : {1, 3, 4}) {
        // The second frame gets the same pattern seed and is never flipped, so it serves as the
        // reference.
        TestFrame frame(2, height, kPixelFormatBGRA32F), original(2, height, kPixelFormatBGRA32F);
        frame.FillPattern(10);
        original.FillPattern(10);
        FrameParams f = Params(frame);
        ASSERT_TRUE(fp->FlipFrame(&f));
        for (int y = 0; y < height; ++y)
            EXPECT_TRUE(RowsEqual(frame, y, original, height - 1 - y, 2 * 16)) << "height " << height << " row " << y;
        EXPECT_TRUE(frame.IntactOutside(2, height));
    }
}

TEST(FrameProcessor, FlipIntoAnotherPictureTakesTheSmallerHeightAndRow) {
    Processor fp;
    // The overlap is two columns by three rows. Source row 0 must land on row 2, counted from the
    // smaller height; counting from the destination's own four rows would put it on row 3, which
    // has to stay untouched.
    TestFrame src(3, 3, kPixelFormatBGRA8), dst(2, 4, kPixelFormatBGRA8);
    src.FillPattern(11);
    FrameParams s = Params(src), d = Params(dst);
    ASSERT_TRUE(fp->FlipFrame(&s, &d));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(RowsEqual(dst, 2 - i, src, i, 2 * 4)) << i;
    EXPECT_TRUE(dst.IntactOutside(2, 3));

    // Unequal depths are refused.
    TestFrame floats(2, 4, kPixelFormatBGRA32F);
    FrameParams g = Params(floats);
    EXPECT_FALSE(fp->FlipFrame(&s, &g));
    EXPECT_TRUE(floats.Intact());
}

TEST(FrameProcessor, FlipWithBothRecordsOnOnePictureFlipsItInPlace) {
    Processor fp;
    TestFrame frame(3, 5, kPixelFormatBGRA8), original(3, 5, kPixelFormatBGRA8);
    frame.FillPattern(12);
    original.FillPattern(12);
    // The same record twice, and the picture described top down and bottom up: in memory order
    // both flip the rows, neither smears them.
    const std::function<FrameParams(TestFrame&)> second[] = {Params, BottomUp};
    for (const auto& other : second) {
        FrameParams a = Params(frame), b = other(frame);
        ASSERT_TRUE(fp->FlipFrame(&a, &b));
        for (int y = 0; y < 5; ++y)
            EXPECT_TRUE(RowsEqual(frame, y, original, 4 - y, 3 * 4)) << y;
        ASSERT_TRUE(fp->FlipFrame(&a));  // back to the original for the next case
    }

    // Records that share some rows but are not one picture are refused, untouched.
    const std::vector<unsigned char> before = Snapshot(frame);
    FrameParams top = Params(frame), lower = Params(frame);
    // Of the five rows, top covers 0 to 2 and lower covers 2 to 4, so they share row 2 only.
    top.nHeight = lower.nHeight = 3;
    lower.pBuffer = frame.frame.Row(2);
    EXPECT_FALSE(fp->FlipFrame(&top, &lower));
    EXPECT_EQ(Snapshot(frame), before);
}

// A destination a row below its source would read rows the copy has already written: every row
// would come out as the first. Such records are refused untouched; the same rows in place are not.
TEST(FrameProcessor, CopiesRefuseRecordsThatShareSomeRows) {
    Processor fp;
    using Operation = std::function<bool(FrameParams*, FrameParams*)>;
    const Operation operations[] = {
        [&](FrameParams* s, FrameParams* d) { return fp->Copy(s, d); },
        [&](FrameParams* s, FrameParams* d) { return fp->ReverseChannels(s, d); },
    };
    for (const Operation& operation : operations) {
        TestFrame frame(3, 5, kPixelFormatBGRA8);
        frame.FillPattern(7);
        const std::vector<unsigned char> before = Snapshot(frame);
        FrameParams top = Params(frame), lower = Params(frame);
        // top covers rows 0 to 3 and lower covers 1 to 4, so three rows are shared.
        top.nHeight = lower.nHeight = 4;
        lower.pBuffer = frame.frame.Row(1);
        EXPECT_FALSE(operation(&top, &lower));
        // In this direction a copy from the first row down would read each row before writing over
        // it, yet it is refused too: the rule depends on the overlap, not on the order of copying.
        EXPECT_FALSE(operation(&lower, &top));
        EXPECT_EQ(Snapshot(frame), before);
        // Identical records are the one overlap that is accepted, since each row is then written
        // only onto itself.
        FrameParams same = Params(frame);
        EXPECT_TRUE(operation(&same, &same));
    }
}

// The pitch every other operation refuses is refused by the resizes too.
TEST(FrameProcessor, ResizesRefuseAPitchNoRowCanHave) {
    Processor fp;
    TestFrame src(4, 4, kPixelFormatBGRA8), dst(4, 4, kPixelFormatBGRA8);
    src.FillPattern(3);
    // The first pass spoils the source's pitch, the second the destination's, with fresh records
    // each time so that only one is wrong.
    for (int which = 0; which < 2; ++which) {
        FrameParams s = Params(src), d = Params(dst);
        (which ? d : s).nByteSpan = INT_MIN;
        // The rectangle is the whole 4 x 4 source, so it can't be the cause of the refusal. The
        // pitch is: INT_MIN has no positive counterpart in an int, so taking its absolute value to
        // measure a row would overflow.
        tagRECT rect{0, 0, 3, 3};
        EXPECT_FALSE(fp->Resize(&s, &d, 1)) << which;
        EXPECT_FALSE(fp->ResizeCrop(&s, &rect, &d, 1)) << which;
    }
}
