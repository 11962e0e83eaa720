// The shape every effect shares: what the enumeration operations write, the interface parts and
// their table, field rendering, the pixel aspect, parameter reading and the processor render's
// frames. A small effect of the test's own stands in for the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "effects/EffectBase.h"
#include "host/VideoHost.h"
#include "services/ProductServices.h"

namespace {

const char* const kItems[] = {"One", "Two", "Three"};

// Inverts the colours of P into Q: enough to see which pixels the frames reach.
class CTestEffect final : public CEffect<CTestEffect> {
public:
    // Row i of the parameter and tip tables belongs to parameter i, and the preset data holds one
    // 64-bit slot for each parameter of each preset: 2 presets x 5 parameters = 10.
    static const EffectParamInfo s_Params[5];
    static const char* const s_Presets[2];
    static const uint64_t s_PresetData[10];
    static const char* const s_Tips[5];
    static const EffectTables s_Tables;

    bool Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination, RenderInfo*) override {
        if (!host)
            return false;
        // The host check has to come first, because the render object is built on the host. A
        // failed Begin returns before P and Q are touched.
        CProcessorRender render(host);
        if (!render.Begin(source, destination))
            return false;
        // The sizes are kept so that a test can see which area Begin chose, not only which bytes
        // ended up in the destination.
        seenP = {render.P().m_nWidth, render.P().m_nHeight};
        seenQ = {render.Q().m_nWidth, render.Q().m_nHeight};
        // Four bytes are inverted for each pixel, the alpha included. The overlap test still
        // expects the source's alpha in the destination (40, not 215), so what is written to Q's
        // alpha must not get through Finish.
        for (int y = 0; y < render.Q().m_nHeight; ++y)
            for (int x = 0; x < render.Q().m_nWidth * 4; ++x)
                render.Q().Row(y)[x] = static_cast<unsigned char>(255 - render.P().Row(y)[x]);
        return render.Finish(GetName());
    }
    bool GetGPUCapsGL(IVideoHost*, GPUCaps*, unsigned) override { return false; }
    bool RenderGL(IVideoHost*, TextureParams*, TextureParams*, TextureParams*, RenderInfo*) override { return false; }

    struct Size {
        int w = 0, h = 0;
    } seenP, seenQ;
};

// One parameter of each kind, and the tests use the indices as the kinds: 0 slider, 1 list, 2
// colour, 3 check box, 4 group row. The slider's default is on the 0 to 1 scale the reader uses,
// not on the -100 to 100 scale of its range.
const EffectParamInfo CTestEffect::s_Params[5] = {
    SliderParam("Amount", 0.25f, -100, 100, 0, 0, 0, 48, 30),
    ListParam("Mode", 2, 3, kItems, 66, 0, 77, 20),
    ColourParam("Tint", 0x0080FF, 132, 0, 48, 30),
    CheckParam("Mono", true, 0, 90, 114, 10),
    GroupRow("Box", true, 0, 180, 198, 10),
};
const char* const CTestEffect::s_Presets[2] = {"First", "Second"};
// Slots run preset by preset, so parameter p of preset n is slot n * 5 + p. Slot 5, the first of
// "Second", has bits above its float, which shows whether a slot is handed over whole or only by
// its lower half.
const uint64_t CTestEffect::s_PresetData[10] = {
    FloatSlot(0.5f), 1, 0x123456, 1, 0, 0xDEADBEEF00000000ull | FloatSlot(0.75f), 0, 0xFFFFFF, 0, 0,
};
// The group row has no tip, so a null inside the table's count is covered as well as an index
// beyond it.
const char* const CTestEffect::s_Tips[5] = {"amount tip", "mode tip", "tint tip", "mono tip", nullptr};
const EffectTables CTestEffect::s_Tables = {"Test Effect", s_Params, 5, s_Presets, 2, s_PresetData, s_Tips};

// The byte ranges of EffectParamSetup each kind writes, beyond name, rectangle and bShown.
struct Range {
    // Half open: the byte at from belongs to the range, the byte at to does not.
    size_t from, to;
};
// Bytes 8 to 11 hold the kind, after the eight bytes of the value. The 17 bytes from 256 are the
// rectangle's four integers and the single byte of bShown.
const Range kAlways[] = {{8, 12}, {256, 273}};

// The record is filled with 0xEE, handed to EnumParam, and every byte outside the ranges listed
// for the kind must still be 0xEE. The byte loop only finds writes in the wrong place; that the
// right values arrive is checked by the field comparisons after it.
TEST(EffectFramework, EnumParamWritesOnlyTheBytesOfItsKind) {
    struct Case {
        unsigned index;
        std::vector<Range> writes;  // besides kAlways; the name's bytes are checked apart
    } cases[] = {
        {0, {{0, 4}, {12, 24}}},                     // slider: low 32 bits, range and flag
        {1, {{0, 4}, {12, 16}, {16, 16 + 3 * 20}}},  // list: index, count, three items
        {2, {{0, 4}}},                               // colour
        {3, {{0, 1}}},                               // check box: its byte
        {4, {{12, 13}}},                             // group row: no value
    };
    CTestEffect effect;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        unsigned char bytes[sizeof(EffectParamSetup)];
        // The pattern goes in and comes out through memcpy on a plain byte array, so padding and
        // the inactive members of the union can be compared too.
        std::memset(bytes, 0xEE, sizeof bytes);
        EffectParamSetup setup;
        std::memcpy(&setup, bytes, sizeof bytes);
        ASSERT_TRUE(effect.EnumParam(c.index, &setup));
        std::memcpy(bytes, &setup, sizeof bytes);
        // The name starts at byte 216 and is written up to its terminating zero. "Amount" takes
        // bytes 216 to 222, and the rest of the name field must stay as it was.
        const size_t nameEnd = 216 + std::strlen(CTestEffect::s_Params[c.index].szName) + 1;
        for (size_t i = 0; i < sizeof bytes; ++i) {
            bool written = i >= 216 && i < nameEnd;
            for (const Range& r : kAlways)
                written = written || (i >= r.from && i < r.to);
            for (const Range& r : c.writes)
                written = written || (i >= r.from && i < r.to);
            // List items are 20 bytes apart from byte 16, and nothing may be written after an
            // item's terminating zero. "One" fills bytes 16 to 19, so 20 to 35 must still be 0xEE,
            // and "Two" starts at 36. The range check on i must stay in front: it keeps the
            // unsigned subtraction from wrapping and the index within kItems.
            const bool isItemTail = c.index == 1 && i >= 16 && i < 76 &&
                                    (i - 16) % 20 > std::strlen(kItems[(i - 16) / 20]);
            if (!written || isItemTail) {
                EXPECT_EQ(bytes[i], 0xEE) << "byte " << i << " was written";
            }
        }
        EXPECT_STREQ(setup.szParamName, CTestEffect::s_Params[c.index].szName);
        EXPECT_EQ(setup.DefaultParam.nType, CTestEffect::s_Params[c.index].nType);
        EXPECT_EQ(setup.bShown, 1);
    }

    // A refused call must leave the record as it was. Index 5 is the first one past the table.
    EffectParamSetup setup;
    std::memset(&setup, 0xEE, sizeof setup);
    EXPECT_FALSE(effect.EnumParam(5, &setup));
    EXPECT_FALSE(effect.EnumParam(0, nullptr));
    for (size_t i = 0; i < sizeof setup; ++i)
        ASSERT_EQ(reinterpret_cast<unsigned char*>(&setup)[i], 0xEE);

    // The slider's fields must be checked before the list is asked for: both use the bytes from 12
    // on, and the same record is filled again.
    ASSERT_TRUE(effect.EnumParam(0, &setup));
    EXPECT_EQ(setup.DefaultParam.Value.fValue, 0.25f);
    EXPECT_EQ(setup.u.slider.fMin, -100);
    EXPECT_EQ(setup.u.slider.nSliderFlag, 0);
    ASSERT_TRUE(effect.EnumParam(1, &setup));
    EXPECT_EQ(setup.DefaultParam.Value.nValue, 2);
    EXPECT_STREQ(setup.u.list.szItems[2], "Three");
    EXPECT_EQ(setup.nCtrlX, 66);
    EXPECT_EQ(setup.nCtrlWidth, 77);
}

// A preset slot replaces the whole 64-bit value but leaves nType alone, so the caller has to know
// the kind from EnumParam. The 77 set beforehand is no kind of the table's and must survive.
TEST(EffectFramework, PresetsHandOverWholeSlotsAndKeepTheKind) {
    CTestEffect effect;
    EXPECT_STREQ(effect.EnumPreset(1), "Second");
    EXPECT_EQ(effect.EnumPreset(2), nullptr);
    EffectParam out;
    out.Value.llValue = 0x1111111111111111ull;
    out.nType = 77;
    // Preset 1, parameter 0 is slot 1 * 5 + 0 = 5, the one with its upper half set.
    ASSERT_TRUE(effect.EnumPresetData(1, 0, &out));
    EXPECT_EQ(out.Value.llValue, 0xDEADBEEF00000000ull | FloatSlot(0.75f));  // upper bytes unchanged
    EXPECT_EQ(out.nType, 77);
    // The three refusals: no record to write to, a preset one past the last, and a parameter one
    // past the last.
    EXPECT_FALSE(effect.EnumPresetData(0, 0, nullptr));
    EXPECT_FALSE(effect.EnumPresetData(2, 0, &out));
    EXPECT_FALSE(effect.EnumPresetData(0, 5, &out));
    EXPECT_STREQ(effect.EnumToolTip(2), "tint tip");
    // Index 4 is null because the row has no tip, index 5 because it is outside the table; a
    // caller can't tell the two apart.
    EXPECT_EQ(effect.EnumToolTip(4), nullptr);
    EXPECT_EQ(effect.EnumToolTip(5), nullptr);
    EXPECT_EQ(effect.GetCaps(), 961);
}

// Follows one object's count from creation to its last Release: 1 when new, one more for each
// successful QueryInterface, whichever interface is asked for.
TEST(EffectFramework, InterfacePartsShareOneCountAndOneTable) {
    CTestEffect* effect = new CTestEffect;
    IVideoEffect* object = effect;
    EXPECT_EQ(effect->RefCount(), 1);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_FAIL);

    void* out = nullptr;
    // These three identifiers give the same address, that of the IVideoGPUEffect part. The Release
    // in each round brings the count back to 1, which the later check for 3 relies on.
    for (const _GUID* iid : {&IID_IUnknown, &IID_VideoEffect, &IID_VideoGPUEffect}) {
        ASSERT_EQ(object->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<IVideoGPUEffect*>(effect));
        static_cast<IUnknown*>(out)->Release();
    }
    ASSERT_EQ(object->QueryInterface(IID_ParamToolTip, &out), S_OK);
    IParamToolTip* tips = static_cast<IParamToolTip*>(out);
    // The tool tip interface is a part of its own with its own address, yet asking it for IUnknown
    // must lead back to the primary part: COM compares objects by their IUnknown pointer.
    EXPECT_NE(static_cast<void*>(tips), static_cast<void*>(object));
    EXPECT_STREQ(tips->EnumToolTip(0), "amount tip");
    void* back = nullptr;
    ASSERT_EQ(tips->QueryInterface(IID_IUnknown, &back), S_OK);
    EXPECT_EQ(back, static_cast<IVideoGPUEffect*>(effect));
    // One from creation, one for tips and one for back. The next two calls drop the last two;
    // object can release what back holds because both are the same part.
    EXPECT_EQ(effect->RefCount(), 3);
    tips->Release();
    object->Release();

    // Equal to IID_VideoEffect except in the upper half of Data1.
    _GUID near = IID_VideoEffect;
    // Data1 is an unsigned long, 64 bits wide here. A comparison of only its lower 32 bits would
    // take this identifier for IID_VideoEffect.
    near.Data1 |= 1ul << 40;
    // Any non-null value will do: it shows that a failed query sets the pointer to null instead of
    // leaving it.
    out = &out;
    EXPECT_EQ(object->QueryInterface(near, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // The primary table continues after RenderGL with EnumToolTip: five IUnknown entries, six of
    // IVideoEffect, two GPU entry points, GetGPUCapsGL and RenderGL come first.
    typedef const char* (*ToolTipSlot)(void*, unsigned);
    void** table = *reinterpret_cast<void***>(static_cast<IVideoGPUEffect*>(effect));
    // 5 + 6 + 2 + 1 + 1 entries come first, so EnumToolTip is entry 15. It is called as a plain
    // function with the object as first argument, which must be the primary part whose table was
    // read. A virtual function added ahead of it would move the entry and break callers that use
    // the position.
    EXPECT_STREQ(reinterpret_cast<ToolTipSlot>(table[15])(static_cast<IVideoGPUEffect*>(effect), 1), "mode tip");

    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    // The last reference goes here, so neither effect nor object may be used after it.
    EXPECT_EQ(object->Release(), 0u);
}

// The flag is 1 when bit 0x20 is set and the mode is anything but 3; even -1 counts as a field
// mode. Other bits make no difference, as 0x60 with mode 1 shows. The factor is the flag plus one,
// so 1 or 2, and a missing RenderInfo reads as no fields.
TEST(EffectFramework, FieldFlagNeedsTheBitAndAFieldMode) {
    struct Case {
        uint8_t flags;
        int16_t mode;
        int field;
    } cases[] = {{0x20, 0, 1}, {0x20, 2, 1}, {0x20, 3, 0}, {0x00, 0, 0}, {0x60, 1, 1}, {0x20, -1, 1}, {0x40, 0, 0}};
    for (const Case& c : cases) {
        RenderInfo info{};
        info.nRenderFlags = c.flags;
        info.nFieldMode = c.mode;
        EXPECT_EQ(FieldFlag(&info), c.field) << int(c.flags) << " " << c.mode;
        EXPECT_EQ(FieldFactor(&info), c.field + 1);
    }
    EXPECT_EQ(FieldFlag(nullptr), 0);
}

// Bit 0x40 says that the aspect was sent; without it the number is ignored, so 5.0 reads as 1.
// Where doubling is asked for and the mode is not 3, the result is then doubled. The limit of 4
// comes before that, which is how 1e300 ends as 8.
TEST(EffectFramework, AspectHelperDirections) {
    struct Case {
        uint8_t flags;
        double aspect;
        int16_t mode;
        bool doubling;
        float fAspect, dirX, dirY;
        bool known, second;
    } cases[] = {
        {0x40, 0.9, 3, false, 0.9f, 1, 1 / 0.9f, true, true},
        {0x40, 2.0, 3, false, 2.0f, 2, 1, true, false},
        {0x00, 5.0, 0, true, 2.0f, 2, 1, true, false},  // doubled for fields although bit 0x20 is clear
        {0x00, 5.0, 3, true, 1.0f, 1, 1, false, true},
        // What a host may send: not finite or not above 0 reads as 1, the rest is held to 1/4 .. 4
        // before the doubling for fields.
        {0x40, 0.0, 3, false, 1.0f, 1, 1, true, true},
        {0x40, -1.0, 3, false, 1.0f, 1, 1, true, true},
        {0x40, std::numeric_limits<double>::quiet_NaN(), 3, false, 1.0f, 1, 1, true, true},
        {0x40, 1e300, 3, false, 4.0f, 4, 1, true, false},
        {0x40, 0.1, 3, false, 0.25f, 1, 4, true, true},
        {0x40, 1e300, 0, true, 8.0f, 8, 1, true, false},
        {0x40, 0.9, 1, true, 1.8f, 1.8f, 1, true, false},
    };
    for (const Case& c : cases) {
        RenderInfo info{};
        info.nRenderFlags = c.flags;
        info.dPixelAspect = c.aspect;
        info.nFieldMode = c.mode;
        AspectHelper a;
        a.Init(&info, c.doubling, true);  // the second flag turns over where the aspect exceeds 1
        // The table lists directions before they are scaled to length 1. Their ratio x : y is the
        // aspect, with the smaller of the two at 1: aspect 2 gives (2, 1), aspect 0.25 gives (1,
        // 4). For aspect 2 the length is sqrt(5), so the helper holds about (0.894, 0.447).
        const float d = std::sqrt(c.dirX * c.dirX + c.dirY * c.dirY);
        EXPECT_FLOAT_EQ(a.fAspect, c.fAspect);
        EXPECT_NEAR(a.fDirX, c.dirX / d, 1e-6);
        EXPECT_NEAR(a.fDirY, c.dirY / d, 1e-6);
        EXPECT_EQ(a.bAspectKnown, c.known);
        EXPECT_EQ(a.bSecondFlag, c.second);
        // The fixed-point aspect is cut off, not rounded: 0.9 x 1024 = 921.6 is stored as 921.
        EXPECT_EQ(a.nAspect1024, static_cast<int>(c.fAspect * 1024));
    }
    AspectHelper none;
    // Without a RenderInfo nothing is doubled even though doubling is asked for, and the aspect
    // counts as unknown.
    none.Init(nullptr, true, false);
    EXPECT_EQ(none.fAspect, 1.0f);
    EXPECT_FALSE(none.bAspectKnown);
}

// A host that writes nothing, whatever it is asked, or four given bytes.
class RawHost : public host::VideoHost {
public:
    // The result is 0 whether or not anything was written, so a reader can't learn from it that
    // the value is missing. When it does write, it copies four bytes whatever size was asked for.
    int GetParam(unsigned, void* out, int) override {
        if (write)
            std::memcpy(out, bytes, 4);
        return 0;
    }
    bool write = false;
    unsigned char bytes[4] = {};
};

TEST(EffectFramework, ParameterReadingStartsFromTheDefault) {
    RawHost silent;
    // Nothing is written by this host, so the values can only be the table's defaults, which the
    // reader must have put in place before asking.
    const CParamReader fromSilent(&silent, CTestEffect::s_Tables);
    EXPECT_EQ(fromSilent.Float(0), 0.25f);
    EXPECT_EQ(fromSilent.List(1), 2);
    EXPECT_EQ(fromSilent.Colour(2), 0x0080FFu);
    EXPECT_TRUE(fromSilent.Check(3));

    // Sliders come in as 0 to 1; what else a host sends is held to that, NaN to the default.
    host::VideoHost videoHost;
    videoHost.LoadDefaults(nullptr);
    // The reader is made once, before the values are set, and still returns each new one: it asks
    // the host at every read and keeps no copy.
    const CParamReader read(&videoHost, CTestEffect::s_Tables);
    // Numbers outside 0 to 1 go to the nearer end: -3 gives 0 and 7 gives 1. NaN has no nearer end
    // and gives the parameter's default, 0.25.
    const float cases[][2] = {{0.5f, 0.5f}, {-3, 0}, {7, 1}, {std::numeric_limits<float>::quiet_NaN(), 0.25f}};
    for (const auto& c : cases) {
        videoHost.SetFloat(0, c[0]);
        EXPECT_EQ(read.Float(0), c[1]) << c[0];
    }
    // A list item is held to the list, whatever integer the host hands over.
    const int32_t items[][2] = {{1, 1}, {-5, 0}, {3, 2}, {1000, 2}, {INT32_MIN, 0}, {INT32_MAX, 2}};
    for (const auto& item : items) {
        videoHost.SetInt(1, item[0]);
        EXPECT_EQ(read.List(1), item[1]) << item[0];
    }
    // A check box is its first byte, whatever follows it.
    RawHost raw;
    raw.write = true;
    // Only the second byte is set, so a reader that took all four as one integer would see a
    // checked box. The default is checked as well, so false also proves that the host's byte was
    // used.
    raw.bytes[1] = 1;
    EXPECT_FALSE(CParamReader(&raw, CTestEffect::s_Tables).Check(3));
}

struct Picture {
    std::vector<unsigned char> bytes;
    // The buffer address in params points into bytes. Moving a Picture keeps it valid, but a plain
    // copy still points at the original's bytes, so copies are made with Copy.
    FrameParams params;
};

// Builds a top-down picture without padding between rows: 3 x 5 in BGRA8 has a pitch of 12 and 60
// bytes. Pixels take 16 bytes in the two four-float formats and 4 in every other one, Gray8
// included.
Picture Make(int width, int height, PixelFormat format, unsigned char fill) {
    const int depth = format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F ? 16 : 4;
    Picture p;
    p.bytes.assign(static_cast<size_t>(width) * height * depth, fill);
    p.params = FrameParams{p.bytes.data(), width, height, width * depth, depth, 0, 0, format, false};
    return p;
}

// The source is narrower and the destination shorter, so the common area, 3 x 4, has the size of
// neither. P and Q must both have that size, and the destination's columns 3 to 5 must keep their
// 0x5A.
TEST(EffectFramework, ProcessorRenderWorksOnTheOverlapOnly) {
    CTestEffect effect;
    host::CountingAllocator allocator;
    host::VideoHost videoHost;
    videoHost.SetAllocator(&allocator);
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatARGB8}) {
        SCOPED_TRACE(format);
        Picture source = Make(3, 5, format, 40);
        Picture destination = Make(6, 4, format, 0x5A);
        ASSERT_TRUE(effect.Render(&videoHost, &source.params, nullptr, &destination.params, nullptr));
        EXPECT_EQ(effect.seenP.w, 3);
        EXPECT_EQ(effect.seenP.h, 4);
        EXPECT_EQ(effect.seenQ.w, 3);
        EXPECT_EQ(effect.seenQ.h, 4);
        const int alpha = format == kPixelFormatARGB8 ? 0 : 3;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Inside the area a colour byte becomes 255 - 40 = 215, while the alpha is the
                    // source's 40. The position of the alpha depends on the host format: first in
                    // ARGB8, last in BGRA8.
                    const unsigned char expected = x >= 3 ? 0x5A : c == alpha ? 40 : 215;
                    ASSERT_EQ(destination.bytes[(y * 6 + x) * 4 + c], expected) << x << "," << y << " channel " << c;
                }
        EXPECT_EQ(allocator.LivePictures(), 0);
    }
}

// The test host's pictures start as a byte of their own, so a render that reads what it never
// wrote renders differently twice.
TEST(EffectFramework, EachHostPictureStartsWithItsOwnByte) {
    host::CountingAllocator allocator;
    unsigned char* pictures[3];
    int pitch = 0;
    for (unsigned char*& p : pictures)
        ASSERT_EQ(allocator.AllocatePicture(&p, 3, 2, 4, &pitch), 0);
    // The comparison covers both rows at their full pitch, so bytes beyond the 12 of a row's
    // pixels are included.
    for (unsigned char* p : pictures)
        EXPECT_TRUE(std::all_of(p, p + 2 * pitch, [&](unsigned char b) { return b == p[0]; }));
    EXPECT_NE(pictures[0][0], pictures[1][0]);
    EXPECT_NE(pictures[1][0], pictures[2][0]);
    for (unsigned char* p : pictures)
        allocator.FreePicture(p);
}

TEST(EffectFramework, ProcessorRenderRefusesWhatItCannotWork) {
    CTestEffect effect;
    host::VideoHost videoHost;
    struct Case {
        PixelFormat source, destination;
        int sourceDepth;
    } cases[] = {
        {kPixelFormatGray32F, kPixelFormatGray32F, 4},
        {kPixelFormatGray8, kPixelFormatGray8, 1},
        {kPixelFormatBGRA8, kPixelFormatBGRA32F, 4},
        {kPixelFormatBGRA8, kPixelFormatBGRA8, 16},  // the depth disagrees with the format
    };
    for (const Case& c : cases) {
        Picture source = Make(2, 2, c.source, 7);
        // Make takes the depth from the format; setting it here lets the last case claim 16 bytes
        // for a BGRA8 pixel.
        source.params.nDepth = c.sourceDepth;
        Picture destination = Make(2, 2, c.destination, 0x5A);
        EXPECT_FALSE(effect.Render(&videoHost, &source.params, nullptr, &destination.params, nullptr));
        // A refusal must come before anything is written to the destination.
        for (unsigned char b : destination.bytes)
            ASSERT_EQ(b, 0x5A);
    }
    Picture picture = Make(2, 2, kPixelFormatBGRA8, 7);
    // The effect itself turns away a missing host; missing frames are left to Begin.
    EXPECT_FALSE(effect.Render(nullptr, &picture.params, nullptr, &picture.params, nullptr));
    EXPECT_FALSE(effect.Render(&videoHost, nullptr, nullptr, &picture.params, nullptr));
    EXPECT_FALSE(effect.Render(&videoHost, &picture.params, nullptr, nullptr, nullptr));
}

// Works on the host's own format: each byte of S's row y, exclusive-or y, into D. A picture that
// turned over on the way, or a source read after the destination overwrote it, shows.
class CDirectEffect final : public CEffect<CDirectEffect> {
public:
    static const EffectTables s_Tables;
    bool Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination, RenderInfo*) override {
        CProcessorRender render(host);
        if (!render.BeginDirect(source, destination))
            return false;
        // Both frames are in the host's format, so a row is width x depth bytes and the alpha is
        // changed like the rest. Row 0 stays as it is, and a 7 in row 2 becomes 5. The result thus
        // depends on the row number, and reversed rows can't pass unnoticed.
        const CFrame& S = render.S();
        const CFrame& D = render.D();
        for (int y = 0; y < D.m_nHeight; ++y)
            for (int i = 0; i < D.m_nWidth * D.m_nDepth; ++i)
                D.Row(y)[i] = static_cast<unsigned char>(S.Row(y)[i] ^ y);
        return render.Finish(GetName());
    }
    bool GetGPUCapsGL(IVideoHost*, GPUCaps*, unsigned) override { return false; }
    bool RenderGL(IVideoHost*, TextureParams*, TextureParams*, TextureParams*, RenderInfo*) override { return false; }
};
// The parameters are borrowed from CTestEffect. Without presets and tips, their tables are null
// and the preset count is 0.
const EffectTables CDirectEffect::s_Tables = {"Direct Effect", CTestEffect::s_Params, 5, nullptr, 0, nullptr, nullptr};

// Rows stored bottom row first: the record addresses the top row and walks down with a negative pitch.
void TurnOver(Picture& p) {
    // Expects a picture that is still top-down, since the positive pitch is used for the offsets.
    // For 3 x 5 in BGRA8, row 0 moves to bytes 48 to 59, pBuffer points at byte 48 and the pitch
    // becomes -12.
    const int pitch = p.params.nByteSpan;
    std::vector<unsigned char> turned(p.bytes.size());
    for (int y = 0; y < p.params.nHeight; ++y)
        std::memcpy(&turned[size_t(p.params.nHeight - 1 - y) * pitch], &p.bytes[size_t(y) * pitch], pitch);
    p.bytes = turned;
    // Taken only after the assignment to bytes, which may have moved the storage.
    p.params.pBuffer = p.bytes.data() + size_t(p.params.nHeight - 1) * pitch;
    p.params.nByteSpan = -pitch;
}

Picture Copy(const Picture& p) {
    Picture copy = p;
    // Points the copy at its own bytes, at their start. That is the top row only while the rows
    // run top-down, so copy first and turn over afterwards.
    copy.params.pBuffer = copy.bytes.data();
    return copy;
}

// Picture row y, whichever way the rows run.
std::vector<unsigned char> Rows(const Picture& p) {
    std::vector<unsigned char> rows;
    for (int y = 0; y < p.params.nHeight; ++y) {
        // pBuffer is the top row in either layout, and the signed product steps backwards when the
        // pitch is negative. Two pictures with different layouts can therefore be compared
        // directly.
        const unsigned char* row = p.params.pBuffer + ptrdiff_t(y) * p.params.nByteSpan;
        rows.insert(rows.end(), row, row + p.params.nWidth * p.params.nDepth);
    }
    return rows;
}

// One render from top-down to top-down gives the expected rows. The four combinations of row order
// and the two renders in place must then give the same rows.
TEST(EffectFramework, DirectModeFramesAreTopDownAndTheSourceAsItWas) {
    CDirectEffect effect;
    host::CountingAllocator allocator;
    host::VideoHost videoHost;
    videoHost.SetAllocator(&allocator);
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatARGB32F}) {
        SCOPED_TRACE(format);
        Picture source = Make(3, 5, format, 0);
        // At most 240 bytes are filled (3 x 5 x 16), and multiples of 7 do not repeat modulo 256
        // within that many. Each byte of the source is therefore different, and any that is
        // misplaced shows.
        for (size_t i = 0; i < source.bytes.size(); ++i)
            source.bytes[i] = static_cast<unsigned char>(i * 7);
        Picture expected = Make(3, 5, format, 0);
        ASSERT_TRUE(effect.Render(&videoHost, &source.params, nullptr, &expected.params, nullptr));
        for (int sourceUp = 0; sourceUp < 2; ++sourceUp)
            for (int destinationUp = 0; destinationUp < 2; ++destinationUp) {
                SCOPED_TRACE(testing::Message() << "bottom-up source " << sourceUp << " destination " << destinationUp);
                // A fresh copy for each combination, because TurnOver changes the picture it is
                // given and the source has to stay top-down.
                Picture from = Copy(source), to = Make(3, 5, format, 0x5A);
                if (sourceUp)
                    TurnOver(from);
                if (destinationUp)
                    TurnOver(to);
                ASSERT_TRUE(effect.Render(&videoHost, &from.params, nullptr, &to.params, nullptr));
                EXPECT_EQ(Rows(to), Rows(expected));
            }
        for (bool up : {false, true}) {
            Picture same = Copy(source);
            if (up)
                TurnOver(same);
            // The same record is source and destination, so writing a row also overwrites the
            // host's source picture.
            ASSERT_TRUE(effect.Render(&videoHost, &same.params, nullptr, &same.params, nullptr));
            EXPECT_EQ(Rows(same), Rows(expected)) << "in place, bottom-up " << up;
        }
        EXPECT_EQ(allocator.LivePictures(), 0);
    }
}

// Renders nothing but the frames' skeleton, under a name no other test uses.
class CReportEffect final : public CEffect<CReportEffect> {
public:
    static const EffectTables s_Tables;
    bool Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination, RenderInfo*) override {
        CProcessorRender render(host);
        // Finish is reached only when Begin succeeded, and it is given the name under which the
        // render is counted.
        return render.Begin(source, destination) && render.Finish(GetName());
    }
    bool GetGPUCapsGL(IVideoHost*, GPUCaps*, unsigned) override { return false; }
    bool RenderGL(IVideoHost*, TextureParams*, TextureParams*, TextureParams*, RenderInfo*) override { return false; }
};
const EffectTables CReportEffect::s_Tables = {"Report Effect", CTestEffect::s_Params, 5, nullptr, 0, nullptr, nullptr};

// The usage mark follows a completed render only.
TEST(EffectFramework, OnlyACompletedRenderIsReported) {
    ASSERT_NE(g_pProductServices, nullptr);
    // A function, not a stored result, so that each check looks at the statistics anew.
    const auto used = [] { return g_pProductServices->GetUsageStatistics().Uses().count(VLString("Report Effect")) > 0; };
    // The statistics are reached through a global, so this needs a name that nothing has rendered
    // earlier in the same process; otherwise the later checks would prove nothing.
    ASSERT_FALSE(used());
    CReportEffect effect;
    host::VideoHost videoHost;
    // Begin refuses this format, so the render ends before Finish and no use may be counted.
    Picture gray = Make(2, 2, kPixelFormatGray32F, 7);
    EXPECT_FALSE(effect.Render(&videoHost, &gray.params, nullptr, &gray.params, nullptr));
    EXPECT_FALSE(used());
    Picture picture = Make(2, 2, kPixelFormatBGRA8, 7);
    EXPECT_TRUE(effect.Render(&videoHost, &picture.params, nullptr, &picture.params, nullptr));
    EXPECT_TRUE(used());
}

}  // namespace
