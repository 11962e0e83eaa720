// Every effect the bundle has, rendered on the processor with each parameter in turn at its
// extremes and beyond them, as frames and as fields, on tiny and odd frames in every pixel format,
// and at its defaults with every kind of render record: none, both field modes, and pixel aspects
// of 0, -1, NaN, 1e300 and 2. Under the sanitized build any out-of-bounds access or undefined
// arithmetic fails the run; here a render must either succeed or fail cleanly, and free
// everything it took.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/PixelTypes.h"
#include "host/VideoHost.h"

namespace {

struct Size {
    int width, height;
};

// A textured picture: gradients and a checker, alpha varying too.
void Fill(std::vector<unsigned char>& pixels, int width, int height, int pitch, PixelFormat format) {
    for (int y = 0; y < height; ++y) {
        unsigned char* row = pixels.data() + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            // The ramps run from 0 to 255 across the frame: at width 64, x = 63 gives 63 * 255 /
            // 63 = 255. A width or height of 1 would divide by zero, hence the fallback divisor.
            // Checker squares are 4 pixels across, so 1 x 1 and 2 x 2 frames hold a single square;
            // alpha stays within 128 to 255.
            unsigned v[4] = {static_cast<unsigned>(x * 255 / (width > 1 ? width - 1 : 1)),
                             static_cast<unsigned>(y * 255 / (height > 1 ? height - 1 : 1)),
                             ((x / 4 + y / 4) % 2) ? 230u : 20u, 128u + static_cast<unsigned>((x + y) % 128)};
            switch (format) {
            // Values are stored in memory order whatever the channel order, so in the ARGB formats
            // the x ramp lands in alpha. That does no harm, since no colours are compared here.
            case kPixelFormatBGRA8:
            case kPixelFormatARGB8:
                for (int c = 0; c < 4; ++c)
                    row[x * 4 + c] = static_cast<unsigned char>(v[c]);
                break;
            case kPixelFormatBGRA32F:
            case kPixelFormatARGB32F:
                for (int c = 0; c < 4; ++c) {
                    float f = v[c] / 255.0f;
                    // Copied as bytes because the buffer holds unsigned char, and writing through
                    // a float pointer would break the aliasing rules.
                    std::memcpy(row + x * 16 + c * 4, &f, 4);
                }
                break;
            case kPixelFormatGray8: row[x] = static_cast<unsigned char>(v[0]); break;
            case kPixelFormatGray32F: {
                float f = v[0] / 255.0f;
                std::memcpy(row + x * 4, &f, 4);
                break;
            }
            default: break;
            }
        }
    }
}

// The values one parameter is tried with, each carrying the parameter's own type. A type without a
// case gives an empty list, so that parameter is only rendered at its default. Values may repeat,
// for instance when the default is 0, which merely renders the same thing again.
std::vector<EffectParam> ValuesFor(const EffectParamSetup& setup) {
    std::vector<EffectParam> values;
    auto add = [&](auto set) {
        // Zeroed first, so bytes the setter does not touch are defined.
        EffectParam p{};
        p.nType = setup.DefaultParam.nType;
        set(p);
        values.push_back(p);
    };
    switch (setup.DefaultParam.nType) {
    case kParamFloat:
        // NaN fails every ordered comparison, so a clamp written with comparisons may let it
        // through where -0.5 and 2.0 are caught.
        for (float f : {0.0f, setup.DefaultParam.Value.fValue, 1.0f, -0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
            add([f](EffectParam& p) { p.Value.fValue = f; });
        break;
    case kParamList:
        // For a list of 5 items the bounds give 0 and 4 as the valid ends and -1 and 5 as the
        // first values outside; the int limits catch index arithmetic that overflows.
        for (int32_t n : {0, setup.DefaultParam.Value.nValue, setup.u.list.nItems - 1, -1, setup.u.list.nItems, INT_MAX, INT_MIN})
            add([n](EffectParam& p) { p.Value.nValue = n; });
        break;
    case kParamColor:
        // The last value also sets the top byte, above the 24 bits of the one before it.
        for (uint32_t c : {0u, setup.DefaultParam.Value.dwColor, 0xFFFFFFu, 0xFFFFFFFFu})
            add([c](EffectParam& p) { p.Value.dwColor = c; });
        break;
    case kParamCheckBox:
        // 255 is neither of the usual two states, so code comparing with 1 and code testing for
        // non-zero would part ways on it.
        for (uint8_t b : {uint8_t{0}, uint8_t{1}, uint8_t{255}})
            add([b](EffectParam& p) { p.Value.bValue = b; });
        break;
    default: break;
    }
    return values;
}

class EffectExtremes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bundle.Load(EASEL_TEST_BUNDLE)) << m_bundle.Error();
        m_library = m_bundle.GetEffectsLibrary();
        ASSERT_NE(m_library, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed assertion, so the library may still be
        // null. The release happens before m_bundle is destroyed, while the library's code is
        // certain to be loaded.
        if (m_library)
            m_library->Release();
    }
    host::LoadedBundle m_bundle;
    IEffectLibrary* m_library = nullptr;
};

// Fields not passed in stay zero, apart from a fixed seed that keeps the frame seed the same in
// every record.
RenderInfo Record(uint8_t flags, int16_t fieldMode, double aspect) {
    RenderInfo info{};
    info.nRenderFlags = flags;
    info.nFieldMode = fieldMode;
    info.dPixelAspect = aspect;
    info.nFrameSeed = 11;
    return info;
}

// Frames, and fields in each mode; the pixel aspect flag with what a host may send as the aspect.
const RenderInfo frames = Record(kRenderFlagPixelAspect, 3, 1.0);
const RenderInfo fields = Record(kRenderFlagFields | kRenderFlagPixelAspect, 0, 1.0);
// Failure messages name a record by its position here, counted from 0: record 5 is the NaN aspect.
// Inserting one shifts the numbers after it.
const RenderInfo records[] = {
    Record(kRenderFlagFields, 1, 0), Record(kRenderFlagFields, 2, 0), Record(0, 0, 0),
    Record(kRenderFlagPixelAspect, 3, 0), Record(kRenderFlagPixelAspect, 3, -1),
    Record(kRenderFlagPixelAspect, 3, std::numeric_limits<double>::quiet_NaN()),
    Record(kRenderFlagPixelAspect, 3, 1e300), Record(kRenderFlagPixelAspect, 3, 2),
    Record(kRenderFlagPixelAspect | kRenderFlagFields, 0, 1e300), Record(kRenderFlagPixelAspect, 0, 0),
};

TEST_F(EffectExtremes, RenderCleanlyOnEveryFormatAndSize) {
    const Size sizes[] = {{1, 1}, {2, 2}, {3, 7}, {64, 48}};
    const PixelFormat formats[] = {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F,
                                   kPixelFormatARGB32F, kPixelFormatGray8, kPixelFormatGray32F};
    int effects = 0;
    for (unsigned index = 0; index < 12; ++index) {
        IVideoEffect* effect = m_library->CreateEffect(index);
        if (!effect)
            continue;
        ++effects;
        std::vector<EffectParamSetup> setups;
        // The parameter count is found by asking until EnumParam answers false. Setups are kept in
        // that order, so a position in the vector is also the parameter index given to SetRaw.
        for (unsigned i = 0;; ++i) {
            EffectParamSetup s{};
            if (!effect->EnumParam(i, &s))
                break;
            setups.push_back(s);
        }
        // Made anew for each effect, so one effect's leak is not counted against the next. The
        // allocator is declared first and so outlives the host that points to it.
        host::CountingAllocator allocator;
        host::VideoHost videoHost;
        videoHost.SetAllocator(&allocator);

        // Renders the host's current parameter values over 4 sizes and 6 formats, 24 renders a
        // call. A failed ASSERT leaves only this lambda: the rest of that sweep is skipped, but
        // the outer loops go on and the effect is still released.
        auto render = [&](const std::string& what, const RenderInfo* record) {
            for (const Size& size : sizes) {
                for (PixelFormat format : formats) {
                    int depth = PixelFormatDepth(format);
                    // Eight spare bytes end each row, so a 3-pixel BGRA8 row takes 3 * 4 + 8 = 20
                    // bytes and an effect cannot assume that rows are contiguous.
                    int pitch = size.width * depth + 8;
                    // Exactly pitch * height bytes on the heap, so that the sanitizer notices an
                    // access past the last row.
                    std::vector<unsigned char> src(static_cast<size_t>(pitch) * size.height);
                    std::vector<unsigned char> dst(src.size(), 0x5A);
                    Fill(src, size.width, size.height, pitch, format);
                    FrameParams s{src.data(), size.width, size.height, pitch, depth, 0, 0, format, false};
                    FrameParams d{dst.data(), size.width, size.height, pitch, depth, 0, 0, format, false};
                    // The effect gets a copy: a render must not depend on writing the host's record.
                    RenderInfo info = record ? *record : RenderInfo{};
                    effect->Render(&videoHost, &s, &s, &d, record ? &info : nullptr);  // true or a clean false
                    // Checked after every render, whatever it returned, so a failing path must
                    // give back its pictures and buffers as well.
                    ASSERT_EQ(allocator.LivePictures(), 0) << effect->GetName() << " " << what << " leaks pictures";
                    ASSERT_EQ(allocator.LiveBuffers(), 0) << effect->GetName() << " " << what << " leaks buffers";
                    ASSERT_EQ(allocator.ForeignFrees(), 0) << effect->GetName() << " " << what;
                }
            }
        };

        for (size_t i = 0; i < setups.size(); ++i) {
            for (const EffectParam& value : ValuesFor(setups[i])) {
                // Resetting before each value keeps every other parameter at its default. Each
                // value then costs 2 records * 24 = 48 renders.
                videoHost.LoadDefaults(effect);
                videoHost.SetRaw(static_cast<unsigned>(i), value.nType, value);
                for (const RenderInfo& info : {frames, fields})
                    render("parameter " + std::to_string(i), &info);
            }
        }
        // The host still holds the last extreme value from the loop above, so defaults are loaded
        // again before the record sweep.
        videoHost.LoadDefaults(effect);
        render("defaults without a record", nullptr);
        for (size_t i = 0; i < std::size(records); ++i)
            render("defaults, record " + std::to_string(i), &records[i]);
        effect->Release();
    }
    // Goes into the test report, showing how many of the 12 indices gave an effect.
    RecordProperty("effects", effects);
}

}  // namespace
