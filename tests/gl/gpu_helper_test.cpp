// GPUHelper: render targets and sample halving, textures through the host, the final copy.
#include <gtest/gtest.h>

// Drives the GPU helper in two settings. The first tests use a fake context and a fake host that
// accepts or refuses on command, so the requests sent to it and the sizes and uniforms that follow
// can be checked without drawing. The later ones run on a reference host with real textures and
// buffers, where pixels are written, copied or cleared and then read back for comparison. A helper
// made inside a test has to receive its host and context through SetParams before it can reach
// either, and ClearParams ends that period. The host's counts of live, mapped and foreign objects
// show whether everything was handed back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "GLTestSupport.h"
#include "core/Frame.h"
#include "gpu/GLShaderProgram.h"
#include "gpu/GPUHelper.h"

namespace {

using gltest::FakeContext;
using gltest::FakeHostGL;
using gltest::FakeShader;

// ---------------------------------------------------------------------------------------------
// Render targets, against a host that answers as told

struct SampleCase {
    // The limit the fake context reports; the first request is derived from it.
    int maxSamples;
    int hostAccepts;  // the most samples the host takes; -1 refuses every target
    // Every sample count the host should be asked for, in order, so a skipped or repeated step
    // fails as well as a wrong result.
    std::vector<int> asked;
    bool result;
};

// The first request is the context's limit halved until it is below 8, and each refusal halves it
// again. A limit of 16 goes 16, 8, 4 before anything is asked, then 4, 2, 1, 0 if the host keeps
// refusing. A limit of 6 is already below 8 and is asked for as it is. Zero samples is the last
// attempt, so a limit of 0 gives exactly one request.
TEST(RenderTargets, AMultisampledTargetAsksForFewerSamplesUntilTheHostAgrees) {
    const SampleCase cases[] = {
        {16, -1, {4, 2, 1, 0}, false},  // halved below 8 first; a refused 0 ends it
        {16, 1, {4, 2, 1}, true},
        {6, 6, {6}, true},
        {0, -1, {0}, false},
    };
    for (const SampleCase& c : cases) {
        FakeContext context;
        FakeHostGL host;
        context.maxSamples = c.maxSamples;
        host.acceptTargets = c.hostAccepts >= 0;
        host.acceptSamples = c.hostAccepts;
        GPUHelper helper;
        helper.SetParams(&host, &context);
        TextureParams target;
        target.nRoiWidth = 7;
        target.nRoiHeight = 5;

        EXPECT_EQ(helper.SetRenderTarget(&target, true), c.result) << "max " << c.maxSamples;
        EXPECT_EQ(host.sampleRequests, c.asked) << "max " << c.maxSamples;
        // The size is recorded only once the host has accepted a target; after a failure this new
        // helper still reports 0 by 0.
        EXPECT_EQ(helper.RTWidth(), c.result ? 7 : 0);
        EXPECT_EQ(helper.RTHeight(), c.result ? 5 : 0);
        helper.ClearParams();
    }
}

// Moves from a 9 by 4 target through a refused switch to the default target, checking after each
// step which size the helper holds, since the uniforms bound with a program depend on it.
TEST(RenderTargets, TheDefaultTargetRecordsNoSizeAndProgramsBindOneByOne) {
    FakeContext context;
    FakeHostGL host;
    FakeShader shader;
    shader.Declare({"vRTSize", "vRT2NORM_Scale", "vRT2NORM_Shift"});
    host.next = &shader;
    GPUHelper helper;
    helper.SetParams(&host, &context);
    TextureParams target;
    target.nRoiWidth = 9;
    target.nRoiHeight = 4;
    ASSERT_TRUE(helper.SetRenderTarget(&target));

    host.acceptTargets = false;
    EXPECT_FALSE(helper.SetRenderTarget(&target));
    EXPECT_EQ(helper.RTWidth(), 9) << "a refused switch keeps the size";

    // The host is still refusing targets here, yet the null target succeeds: going back to the
    // default one does not depend on that answer.
    ASSERT_TRUE(helper.SetRenderTarget(nullptr));
    EXPECT_EQ(helper.RTWidth(), 0);
    EXPECT_EQ(helper.RTHeight(), 0);
    GLShaderProgram program;
    ASSERT_TRUE(helper.CreateShader(GPUHelper::PlainText("v"), GPUHelper::PlainText("f"), program));
    ASSERT_TRUE(helper.BindShader(program));
    // With a recorded size of 0 by 0 the size uniform is bound as 1 by 1, the scale as 0 and the
    // shift as 0.5, so nothing of the earlier 9 by 4 target remains in them.
    EXPECT_EQ(shader.Value("vRTSize"), (std::vector<float>{1, 1}));
    EXPECT_EQ(shader.Value("vRT2NORM_Scale"), (std::vector<float>{0, 0}));
    EXPECT_EQ(shader.Value("vRT2NORM_Shift"), (std::vector<float>{0.5f, 0.5f}));
    helper.FreeShader(program);
    helper.ClearParams();
}

// The box is centred on the origin, so a fraction f of a side of 10 lies at (f - 0.5) * 10. The
// part's x from 0.5 to 1.0 becomes 0 to 5, and its y from 0.25 to 0.75 becomes -2.5 to 2.5.
TEST(QuadGeometry, FlipExchangesTheTwoRowsOfThePart) {
    GPUHelper helper;
    helper.ConfigProjectionMatrix(10, 10);  // needs no context: only the box is kept here and set in GL
    const GPUStuff::TextureRect part{0.5f, 0.25f, 1.0f, 0.75f};
    GPUStuff::Point2 plain[2], flipped[2], whole[2];
    helper.GetPolygonRect(false, &part, plain);
    helper.GetPolygonRect(true, &part, flipped);
    helper.GetPolygonRect(false, nullptr, whole);
    EXPECT_FLOAT_EQ(plain[0].x, 0);
    EXPECT_FLOAT_EQ(plain[0].y, -2.5f);
    EXPECT_FLOAT_EQ(plain[1].x, 5);
    EXPECT_FLOAT_EQ(plain[1].y, 2.5f);
    EXPECT_FLOAT_EQ(flipped[0].y, 2.5f);
    EXPECT_FLOAT_EQ(flipped[1].y, -2.5f);
    // Flipping exchanges y only; the left edge stays where it was.
    EXPECT_FLOAT_EQ(flipped[0].x, plain[0].x);
    // A null part stands for the whole box, from -5 to 5 each way.
    EXPECT_FLOAT_EQ(whole[0].x, -5);
    EXPECT_FLOAT_EQ(whole[1].y, 5);
}

// ---------------------------------------------------------------------------------------------
// Textures on the reference host

using HostTextures = gltest::GLTest;

struct UploadCase {
    PixelFormat format;
    int extraRowBytes;  // beyond the tight row; not always a whole texel
};

// Uploads rows with a gap after each one and reads them back at the same stride. A host that
// assumed tight rows, or a stride divisible by the texel size, would shift every row after the
// first.
TEST_F(HostTextures, UploadAndReadBackKeepRowOrderAtAnyStride) {
    const UploadCase cases[] = {
        {kPixelFormatBGRA8, 0}, {kPixelFormatARGB8, 8},  {kPixelFormatBGRA32F, 3},
        {kPixelFormatGray8, 5}, {kPixelFormatGray32F, 4}, {kPixelFormatRGBA32FSwapped_GPU, 16},
    };
    const int w = 5, h = 3;
    for (const UploadCase& c : cases) {
        const int bytes = host::TexelBytes(c.format);
        // For five BGRA32F texels of 16 bytes the tight row is 80 bytes and the stride 83, which
        // no whole number of texels fills.
        const int tight = w * bytes, stride = tight + c.extraRowBytes;
        std::vector<unsigned char> rows = gltest::Pattern(w, h, bytes, 3);
        std::vector<unsigned char> strided(static_cast<size_t>(stride) * h, 0xEE);
        for (int y = 0; y < h; ++y)
            std::memcpy(&strided[y * stride], &rows[y * tight], tight);

        TextureParams t = MakeTexture(c.format, w, h, strided.data(), stride);
        // Filled with the same 0xEE as the gaps of the source, so comparing whole buffers also
        // proves that the read-back wrote nothing between the rows.
        std::vector<unsigned char> back(static_cast<size_t>(stride) * h, 0xEE);
        ASSERT_TRUE(hostGL->ReadPixels(context, &t, w, h, stride, back.data())) << "format " << c.format;
        EXPECT_EQ(back, strided) << "format " << c.format << ", stride " << stride;
    }
}

TEST_F(HostTextures, FreeTextureClearsTheRecordSoASecondFreeFindsNothing) {
    GPUHelper helper;
    helper.SetParams(hostGL.get(), context);
    TextureParams t;
    ASSERT_TRUE(helper.CreateTexture(t, 4, 4, kPixelFormatBGRA8));
    EXPECT_EQ(hostGL->LiveTextures(), 1);
    EXPECT_EQ(helper.LiveTextures(), 1);

    // Freeing clears the object pointer in the record. The second call therefore finds nothing to
    // hand to the host and still returns true, as does a record that never held a texture.
    EXPECT_TRUE(helper.FreeTexture(t));
    EXPECT_EQ(t.pTexture, nullptr);
    EXPECT_EQ(t.nRoiWidth, 4) << "only the object is forgotten";
    EXPECT_TRUE(helper.FreeTexture(t));
    TextureParams empty;
    EXPECT_TRUE(helper.FreeTexture(empty));
    EXPECT_EQ(hostGL->LiveTextures(), 0);
    EXPECT_EQ(helper.LiveTextures(), 0);
    EXPECT_EQ(hostGL->ForeignFrees(), 0);
    helper.ClearParams();
}

// The checked read-back: the texture's region into a frame of its kind, and false for a frame
// that does not fit, a texture it cannot read or the host's refusal.
TEST_F(HostTextures, ReadBackFillsAFittingFrameAndRefusesTheRest) {
    GPUHelper helper;
    helper.SetParams(hostGL.get(), context);
    // Padding puts the region inside a larger allocation, so a read-back that began at the
    // texture's own corner would return the wrong texels.
    hostGL->SetTexturePadding(2, 1, 3, 2);
    const std::vector<unsigned char> rows = gltest::Pattern(5, 3, 4, 7);
    TextureParams bytes = MakeTexture(kPixelFormatBGRA8, 5, 3, rows.data());
    TextureParams floats = MakeTexture(kPixelFormatBGRA32F, 5, 3);
    TextureParams gray = MakeTexture(kPixelFormatGray8, 5, 3);

    CFrame frame;
    ASSERT_TRUE(frame.Init(5, 3, 4, nullptr, kPixelFormatBGRA8, false));
    ASSERT_TRUE(helper.ReadBack(bytes, frame));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(frame.Row(y), &rows[y * 20], 20), 0) << "row " << y;

    // A frame smaller than the region is accepted, one wider than it is not. noBuffer is never
    // initialised and serves as the frame without pixels.
    CFrame corner, wide, floatFrame, noBuffer;
    ASSERT_TRUE(corner.Init(2, 2, 4, nullptr, kPixelFormatBGRA8, false));
    EXPECT_TRUE(helper.ReadBack(bytes, corner));
    ASSERT_TRUE(wide.Init(6, 3, 4, nullptr, kPixelFormatBGRA8, false));
    ASSERT_TRUE(floatFrame.Init(5, 3, 16, nullptr, kPixelFormatBGRA32F, false));
    EXPECT_TRUE(helper.ReadBack(floats, floatFrame));
    // Only this copy of the record loses its object; bytes keeps its own pointer and is read again
    // below.
    TextureParams none = bytes;
    none.pTexture = nullptr;
    struct Refusal {
        const char* what;
        TextureParams* texture;
        CFrame* frame;
    } refusals[] = {
        {"a frame wider than the region", &bytes, &wide},
        {"8-bit texels into a float frame", &bytes, &floatFrame},
        {"float texels into an 8-bit frame", &floats, &frame},
        {"a one-channel texture", &gray, &frame},
        {"no texture", &none, &frame},
        {"a frame without pixels", &bytes, &noBuffer},
    };
    for (const Refusal& r : refusals)
        EXPECT_FALSE(helper.ReadBack(*r.texture, *r.frame)) << r.what;
    hostGL->FailReadBack(1);
    EXPECT_FALSE(helper.ReadBack(bytes, frame)) << "the host refused";
    EXPECT_TRUE(helper.ReadBack(bytes, frame)) << "only the one read-back was refused";
    // Without its host and context the helper must return false, even for the pair that succeeded
    // just before.
    helper.ClearParams();
    EXPECT_FALSE(helper.ReadBack(bytes, frame)) << "outside a call";
}

// The buffer holder hands its buffer back, unmapped, on every way out.
TEST_F(HostTextures, BufferHolderUnmapsAndFreesOnEveryPath) {
    // Each block ends before ClearParams, because a holder gives its buffer back through the
    // helper when it is destroyed.
    GPUHelper helper;
    helper.SetParams(hostGL.get(), context);
    const unsigned char data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        CGPUBuffer buffer(helper);
        ASSERT_TRUE(buffer.Create(data, sizeof data, GL_DYNAMIC_DRAW));
        auto* bytes = static_cast<unsigned char*>(buffer.Map());
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::memcmp(bytes, data, sizeof data), 0);
        EXPECT_EQ(buffer.Map(), nullptr) << "mapped twice";
        EXPECT_TRUE(buffer.Unmap());
        EXPECT_FALSE(buffer.Unmap()) << "unmapped twice";
        ASSERT_NE(buffer.Map(), nullptr);
        // Made again while mapped: the first buffer goes back unmapped.
        ASSERT_TRUE(buffer.Create(nullptr, 8, GL_DYNAMIC_DRAW));
        // One live buffer, not two: the second Create released the first before or while replacing
        // it.
        EXPECT_EQ(hostGL->LiveBuffers(), 1);
        // Mapped on purpose and left so, to make the destructor do the unmapping; the count of
        // mapped frees after the block would reveal a missed one.
        ASSERT_NE(buffer.Map(), nullptr);
    }  // left mapped
    EXPECT_EQ(hostGL->LiveBuffers(), 0);
    EXPECT_EQ(hostGL->MappedFrees(), 0);
    {
        CGPUBuffer buffer(helper);
        EXPECT_EQ(buffer.Map(), nullptr) << "nothing to map";
        EXPECT_FALSE(buffer.Unmap());
        ASSERT_TRUE(buffer.Create(data, sizeof data, GL_STATIC_DRAW));
        ASSERT_NE(buffer.Map(), nullptr);
        buffer.Free();
        EXPECT_EQ(buffer.Get(), nullptr);
        EXPECT_EQ(buffer.Map(), nullptr);
        // A second Free on an emptied holder must do nothing; the foreign-free count below would
        // show a stray one.
        buffer.Free();
    }
    EXPECT_EQ(hostGL->LiveBuffers(), 0);
    EXPECT_EQ(hostGL->MappedFrees(), 0);
    EXPECT_EQ(hostGL->ForeignFrees(), 0);
    helper.ClearParams();
}

// Freeing a named texture drops the caller's hold but not the host's object, so asking for the
// same name again returns a valid texture with created set to false. Such textures are counted
// apart from the ordinary live ones, which is why one count ends at 1 and the other at 0.
TEST_F(HostTextures, NamedTexturesLiveOnAndComeBack) {
    GPUHelper helper;
    helper.SetParams(hostGL.get(), context);
    TextureParams first, again;
    bool created = false;
    ASSERT_TRUE(helper.CreateNamedTexture(first, "RND_NOISE_512x256", 8, 4, kPixelFormatBGRA8, nullptr, 0, &created));
    EXPECT_TRUE(created);
    helper.FreeTexture(first);
    ASSERT_TRUE(helper.CreateNamedTexture(again, "RND_NOISE_512x256", 8, 4, kPixelFormatBGRA8, nullptr, 0, &created));
    EXPECT_FALSE(created);
    EXPECT_NE(again.pTexture, nullptr);
    EXPECT_TRUE(again.pTexture->IsValid());
    EXPECT_EQ(hostGL->NamedTextures(), 1);
    EXPECT_EQ(hostGL->LiveTextures(), 0);
    helper.ClearParams();
}

// ---------------------------------------------------------------------------------------------
// The final copy

using FinalCopy = gltest::GLDrawTest;

// One copy to try. The flags and formats of both ends vary separately, because the swap depends on
// the destination's format alone and the flip on whether the two flags differ.
struct CopyCase {
    PixelFormat source;
    PixelFormat destination;
    bool sourceFlipped;
    bool destinationFlipped;
    bool padded;
};

// Test pixels as raw bytes in the layout of the format. For 16-byte texels the floats are copied
// bit for bit, four bytes each; otherwise a byte pattern with four channels is returned, so
// formats with one channel are not served.
std::vector<unsigned char> PatternFor(PixelFormat format, int w, int h) {
    if (host::TexelBytes(format) == 16) {
        std::vector<float> f = gltest::FloatPattern(w, h, 4, 5);
        std::vector<unsigned char> out(f.size() * 4);
        std::memcpy(out.data(), f.data(), out.size());
        return out;
    }
    return gltest::Pattern(w, h, 4, 5);
}

TEST_F(FinalCopy, SwapsForSwappedTargetsFlipsWhenTheFlagsDifferAndReadsOnlyTheRegion) {
    const CopyCase cases[] = {
        {kPixelFormatBGRA8, kPixelFormatBGRA8, false, false, false},
        {kPixelFormatBGRA8, kPixelFormatBGRA8, false, false, true},
        {kPixelFormatBGRA8, kPixelFormatARGB8, false, false, true},
        {kPixelFormatBGRA32F, kPixelFormatARGB32F, false, false, true},
        {kPixelFormatRGBA32F_GPU, kPixelFormatRGBA32FSwapped_GPU, false, false, true},
        {kPixelFormatBGRA8, kPixelFormatBGRA8, true, false, true},
        {kPixelFormatBGRA8, kPixelFormatBGRA8, true, true, true},
        {kPixelFormatBGRA8, kPixelFormatARGB8, false, true, true},
        {kPixelFormatBGRA8, kPixelFormatBGRA32F, false, false, true},
        {kPixelFormatBGRA32F, kPixelFormatBGRA8, false, false, true},
        // Only the destination decides the swap: a swapped source is taken as it is stored.
        {kPixelFormatARGB8, kPixelFormatARGB8, false, false, true},
    };
    const int w = 5, h = 3;
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.source << (c.sourceFlipped ? " flipped" : "") << " into "
                                        << c.destination << (c.destinationFlipped ? " flipped" : "")
                                        << (c.padded ? ", padded" : ""));
        // Four different margins, so mixing up two sides of the region shows up as wrong texels.
        hostGL->SetTexturePadding(c.padded ? 3 : 0, c.padded ? 2 : 0, c.padded ? 5 : 0, c.padded ? 4 : 0);
        std::vector<unsigned char> pixels = PatternFor(c.source, w, h);
        TextureParams source = MakeTexture(c.source, w, h, pixels.data());
        TextureParams destination = MakeTexture(c.destination, w, h);
        source.bFlipped = c.sourceFlipped;
        destination.bFlipped = c.destinationFlipped;
        std::vector<unsigned char> before;
        // The whole allocation is kept, margins included, to compare with after the copy.
        ASSERT_TRUE(hostGL->ReadWholeTexture(destination, &before));

        ASSERT_TRUE(helper.CopyWithConvert(&source, &destination));

        const std::vector<float> in = gltest::ToFloats(pixels, c.source);
        const std::vector<float> out = gltest::ToFloats(Read(destination), c.destination);
        const bool swap = c.destination == kPixelFormatARGB8 || c.destination == kPixelFormatARGB32F ||
                          c.destination == kPixelFormatRGBA32FSwapped_GPU;
        // Two flipped ends cancel out: rows are mirrored only when exactly one is flipped.
        const bool flip = c.sourceFlipped != c.destinationFlipped;
        // An 8-bit destination may be off by half a step through rounding, with a little to spare;
        // float destinations must match almost exactly.
        const float tolerance = host::TexelBytes(c.destination) == 4 ? 0.51f / 255 : 1e-6f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // With three rows and a flip, output row 0 is expected to hold source row 2,
                    // and row 1 stays in place.
                    const int sy = flip ? h - 1 - y : y;
                    // A swap reverses all four channels, so channel 0 is compared with channel 3
                    // of the source, turning BGRA order into ARGB.
                    const float expected = in[(sy * w + x) * 4 + (swap ? 3 - ch : ch)];
                    ASSERT_NEAR(out[(y * w + x) * 4 + ch], expected, tolerance)
                        << "at " << x << "," << y << " channel " << ch;
                }

        // Outside the region nothing changed.
        std::vector<unsigned char> after;
        ASSERT_TRUE(hostGL->ReadWholeTexture(destination, &after));
        const int bytes = host::TexelBytes(c.destination);
        // Walks the allocated size rather than the region, since a draw that spilled over would
        // only be seen in the margins.
        for (int y = 0; y < destination.nTexHeight; ++y)
            for (int x = 0; x < destination.nTexWidth; ++x) {
                const bool inside = x >= destination.nRoiLeft && x < destination.nRoiLeft + w &&
                                    y >= destination.nRoiTop && y < destination.nRoiTop + h;
                const size_t at = (static_cast<size_t>(y) * destination.nTexWidth + x) * bytes;
                if (!inside) {
                    ASSERT_EQ(std::memcmp(&after[at], &before[at], bytes), 0) << "margin texel " << x << "," << y;
                }
            }
        // Each copy must release the program it used; checked per case so a leak is reported with
        // the formats that caused it.
        EXPECT_EQ(hostGL->LivePrograms(), 0);
    }
}

TEST_F(FinalCopy, ATargetThatCannotBeSetGetsNothingDrawnAnywhere) {
    std::vector<unsigned char> pixels = gltest::Pattern(4, 4, 4);
    TextureParams source = MakeTexture(kPixelFormatBGRA8, 4, 4, pixels.data());
    TextureParams current = MakeTexture(kPixelFormatBGRA8, 4, 4);
    // A good target is bound first on purpose: if the copy went on after failing to set its own
    // destination, the drawing would land here and change these pixels.
    ASSERT_TRUE(helper.SetRenderTarget(&current));
    const std::vector<unsigned char> before = Read(current);

    TextureParams lost = source;
    lost.pTexture = nullptr;  // a destination the host cannot draw into
    EXPECT_FALSE(helper.CopyWithConvert(&source, &lost));
    EXPECT_EQ(Read(current), before);
    EXPECT_EQ(hostGL->LivePrograms(), 0);

    // Now the destination is good and the program is what fails, and the copy must report that
    // too.
    hostGL->RefuseProgramsWith("SwapChannelsDst");
    EXPECT_FALSE(helper.CopyWithConvert(&source, &current));
    EXPECT_FALSE(helper.CopyWithConvert(nullptr, &current));
}

// ---------------------------------------------------------------------------------------------
// Multisampled targets

using Multisampling = gltest::GLDrawTest;

// Clears a multisampled target and resolves it before reading, as the colour is expected in the
// texture only after that step.
TEST_F(Multisampling, DrawnSamplesReachTheTextureWhenResolved) {
    TextureParams target = MakeTexture(kPixelFormatBGRA8, 6, 4);
    ASSERT_TRUE(helper.SetRenderTarget(&target, true));
    EXPECT_TRUE(helper.IsMultisampled());
    ASSERT_FALSE(hostGL->SampleRequests().empty());
    EXPECT_GT(hostGL->SampleRequests().back(), 0);
    // At most 7, because the limit is halved until it is below 8 before the first request.
    EXPECT_LE(hostGL->SampleRequests().back(), 7);

    // Opaque green reads as 0, 255, 0, 255 whether the bytes are in BGRA or RGBA order, so the
    // check does not depend on channel order.
    helper.ClearCurrentRT(0, 1, 0, 1);
    ASSERT_TRUE(hostGL->ResolveRenderTarget(context, &target));
    helper.ClearMultisampled();
    const std::vector<unsigned char> pixels = Read(target);
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ((std::vector<unsigned char>(pixels.begin() + i, pixels.begin() + i + 4)),
                  (std::vector<unsigned char>{0, 255, 0, 255}))
            << "texel " << i / 4;
}

}  // namespace
