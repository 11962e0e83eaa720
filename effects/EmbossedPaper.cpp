/*
 * Turns a picture into a stack of flat paper sheets: a blurred grey version is cut into tone
 * layers, each layer gets one colour, and the sheets are laid from the darkest greys up, each
 * casting a shadow on those beneath. ReadSettings, CreateGammaTable, LayerColours and NextShadow
 * serve both renders, so a change there alters both. Render paints through Process into the grey
 * picture itself; RenderGL goes through MonoChromeGL and ProcessGL, with CalcColorTab reading
 * textures back to average colours on the processor. Either way the layer averages must be
 * finished before painting starts, because the canvas takes the grey picture's place.
 */
#include "effects/EmbossedPaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/Processors.h"
#include "core/ProcessorsFilter.h"
#include "core/VLMath.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GPUProcessors.h"
#include "platform/imaging/ImagingFilter.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CEmbossedPaper::s_Params[11] = {
    SliderParam("Rounding", 0.5f, 0, 100, 1, 0, 0, 48, 30),
    SliderParam("Layers", 0.5f, 2, 8, 0, 66, 0, 48, 30),
    SliderParam("Balance", 0.5f, -100, 100, 0, 132, 0, 48, 30),
    ColourParam("Foreground", 0xFFFFFF, 0, 90, 48, 30),
    ColourParam("Background", 0x7F7F7F, 66, 90, 48, 30),
    SliderParam("Blend Colors", 1.0f, 0, 100, 1, 132, 90, 48, 30),
    SliderParam("Contrast", 1.0f, 0, 100, 1, 198, 90, 48, 30),
    SliderParam("Distance", 0.5f, 0, 100, 1, 0, 180, 48, 30),
    SliderParam("Angle", 0.0f, 0, 360, 1, 66, 180, 48, 30),
    ColourParam("Shadow", 0x000000, 132, 180, 48, 30),
    SliderParam("Shadow", 0.5f, 0, 100, 1, 198, 180, 48, 30),
};

// Indexed like s_Params, one text per parameter. There are no group rows here, so no entry is
// null.
const char* const CEmbossedPaper::_s_szToolTips[11] = {
    "Sets smoothness of the curves",
    "Sets number of layers",
    "Controls range of slicing between light and dark",
    "Sets brightest colors for top of collage",
    "Sets darkest colors for bottom of collage",
    "Controls mix of Foreground and Background colors",
    "Sets the contrast between dark and light elements",
    "Sets height of each layer",
    "Controls angle of shadow between layers",
    "Tool to select color of shadow",
    "Sets strength of Shadow color\n",
};

// The position of a name is its preset number and picks the row of _s_llPresetData, so names and
// rows have to be reordered together.
const char* const CEmbossedPaper::_s_szPresetNames[14] = {
    "Backlit", "Black and White", "Blue", "Chill", "Curvey Cuts", "Dark", "Etched",
    "Heat", "Ice", "Inverted", "Red", "Silhouette", "Topagraphic Map", "Yellow",
};

namespace {

// One preset row in parameter order; the colours are 0x00BBGGRR words.
#define EASEL_COLLAGE_PRESET(rounding, layers, balance, fg, bg, blend, contrast, distance, angle, shadowColour, shadow) \
    FloatSlot(rounding), FloatSlot(layers), FloatSlot(balance), fg, bg, FloatSlot(blend), FloatSlot(contrast),        \
        FloatSlot(distance), FloatSlot(angle), shadowColour, FloatSlot(shadow)

}  // namespace

// 14 rows of 11 slots, preset-major: parameter k of preset p sits at p x 11 + k, so the Layers
// slot of preset 2 is entry 23. A new parameter needs a slot in every row, in the order of
// s_Params.
const uint64_t CEmbossedPaper::_s_llPresetData[154] = {
    EASEL_COLLAGE_PRESET(0.43500003f, 0.52f, 0.5001f, 0xFFFFFF, 0x000000, 1.0f, 0.355f, 0.635f, 0.65f, 0xFFFFFF, 1.0f),
    EASEL_COLLAGE_PRESET(0.125f, 0.005f, 0.5f, 0xFFFFFF, 0x7F7F7F, 1.0f, 1.0f, 0.0f, 0.0f, 0x000000, 0.5f),
    EASEL_COLLAGE_PRESET(0.275f, 1.0f, 0.5001f, 0xFF8000, 0xFF0000, 0.5651f, 0.245f, 0.6f, 0.14999999f, 0x000000, 0.89f),
    EASEL_COLLAGE_PRESET(0.33f, 0.575f, 0.5001f, 0xFCF986, 0xFF6800, 0.1051f, 0.595f, 0.0f, 0.14999999f, 0x000000, 0.89f),
    EASEL_COLLAGE_PRESET(1.0f, 0.61f, 0.5001f, 0x43FEFF, 0x5B4639, 1.0f, 0.0f, 1.0f, 0.14999999f, 0x000000, 1.0f),
    EASEL_COLLAGE_PRESET(0.35000002f, 1.0f, 0.81f, 0xC08000, 0x00376F, 0.28f, 0.455f, 0.635f, 0.17499998f, 0x000000, 1.0f),
    EASEL_COLLAGE_PRESET(0.0f, 1.0f, 0.5001f, 0xA8D3FF, 0x5B4639, 0.42009997f, 0.45999998f, 0.225f, 0.635f, 0x000000, 1.0f),
    EASEL_COLLAGE_PRESET(0.33f, 1.0f, 0.5001f, 0x47FDFE, 0x0000FF, 0.1051f, 0.28f, 0.0f, 0.14999999f, 0x000000, 0.89f),
    EASEL_COLLAGE_PRESET(0.0f, 0.79499996f, 0.43499997f, 0xFFFF82, 0xFFFFFF, 0.0f, 0.74f, 0.575f, 0.635f, 0xFFFF00, 1.0f),
    EASEL_COLLAGE_PRESET(0.43500003f, 0.875f, 0.5001f, 0x000000, 0xFFFFFF, 0.0f, 0.57f, 0.635f, 0.65f, 0x000000, 1.0f),
    EASEL_COLLAGE_PRESET(0.275f, 1.0f, 0.5001f, 0x0000FF, 0x0000FF, 0.5901f, 0.38f, 0.6f, 0.14999999f, 0x000000, 0.89f),
    EASEL_COLLAGE_PRESET(1.0f, 0.0f, 0.5001f, 0x43FEFF, 0x5B4639, 1.0001f, 0.165f, 1.0f, 0.14999999f, 0x000000, 1.0f),
    EASEL_COLLAGE_PRESET(0.43f, 1.0f, 0.5f, 0xFFFF82, 0x000071, 0.0f, 0.0f, 0.46499997f, 0.21f, 0x000000, 1.0f),
    EASEL_COLLAGE_PRESET(0.275f, 1.0f, 0.5001f, 0x47FDFE, 0x00FFFF, 0.4451f, 0.245f, 0.6f, 0.14999999f, 0x000000, 0.89f),
};

#undef EASEL_COLLAGE_PRESET

// The counts 11 and 14 are written out by hand and have to follow the array sizes above;
// ReadSettings and the enumeration calls work from this record.
const EffectTables CEmbossedPaper::s_Tables = {
    "Paper Collage", s_Params, 11, _s_szPresetNames, 14, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CEmbossedPaper::Settings CEmbossedPaper::ReadSettings(IVideoHost* host) {
    // The numbers passed to the reader are positions in s_Params. Moving a parameter there without
    // changing them here would silently swap settings.
    const CParamReader read(host, s_Tables);
    Settings s;
    s.fBalance = read.Float(2);
    s.fRounding = read.Float(0);
    const float layers = read.Float(1);
    s.dwForeground = read.Colour(3);
    s.dwBackground = read.Colour(4);
    s.fDistance = read.Float(7);
    s.dwShadow = read.Colour(9);
    const float blend = read.Float(5);
    s.fAngle = read.Float(8);
    const float shadow = read.Float(10);
    s.fContrast = read.Float(6);
    // Slider values are fractions, not the displayed range: 0 gives 2 layers, the default 0.5
    // gives 3 + 2 = 5, and only a full 1 reaches 8, since the product is truncated.
    s.n = static_cast<int>(6 * layers) + 2;
    // The clamp matters for the table's own data: the Silhouette preset stores 1.0001. 255 takes
    // the picture's mean colours, 0 the foreground to background ramp.
    s.nBlend = std::clamp(static_cast<int>(255 * blend), 0, 255);
    // Inverted, because NextShadow wants the share of the sheet beneath: full strength gives 0, so
    // the shadow keeps its own colour, and 0.5 gives 127.
    s.nShadow = std::clamp(static_cast<int>(255 * (1 - shadow)), 0, 255);
    // Subtracting from 1 reverses the turning direction. With rows counted downwards, an angle of
    // 0.25 gives three quarters of a turn, a sine of -1, and a shadow that moves up.
    s.fPhi = (1 - s.fAngle) * 2 * 3.1415925f;
    return s;
}

// The blur grows with the picture, so the outlines look alike at any size: 1080 rows at a rounding
// of 0.5 give 81. Small pictures or roundings truncate to 0.
int CEmbossedPaper::BlurLength(const Settings& s, int height) {
    return static_cast<int>(0.15f * static_cast<float>(height) * s.fRounding);
}

// At most 3 percent of the height for a frame: 1080 rows at 0.5 give 16.2, so 16. With a field
// factor of 2 the factor goes in before truncation, giving 32.
int CEmbossedPaper::ShadowDistance(const Settings& s, int height, int fieldFactor) {
    return static_cast<int>(static_cast<float>(fieldFactor) * (static_cast<float>(height) * s.fDistance * 0.03f));
}

void CEmbossedPaper::ShadowOffsets(float phi, int d, int fieldFactor, int& dx, int& dy) {
    // 0.3 of a pixel already moves the shadow by one.
    auto round = [](double v) { return static_cast<int>(v > 0 ? std::floor(v + 0.7) : std::ceil(v - 0.7)); };
    // The rounding never carries a move past d, since floor(d + 0.7) is d for a whole d. Process
    // sizes its shadow margin on that.
    dx = round(std::cos(static_cast<double>(phi)) * d);
    // d already contains the field factor, so dividing takes it out of the vertical move only:
    // with d = 32 and a factor of 2, a sideways shadow moves 32 pixels and a vertical one 16 rows.
    dy = round(std::sin(static_cast<double>(phi)) * d / fieldFactor);
}

// Fills levels with n evenly spaced greys and table with the level each of the 256 greys snaps to.
// Every table entry is one of the levels, which is what lets callers look an entry up in levels
// and always find its layer number.
void CEmbossedPaper::CreateGammaTable(float balance, int n, int* levels, unsigned char* table) {
    // At least 2 layers, or the step below would divide by zero; at most kMaxLayers, the size of
    // the callers' levels arrays. With 5 layers the levels are 0, 63, 127, 191 and 255.
    n = std::clamp(n, 2, kMaxLayers);
    const float step = 255.0f / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
        levels[i] = std::clamp(static_cast<int>(static_cast<float>(i) * step), 0, 255);
    // A staircase of the levels, each step 255 / n entries wide; the later step wins a shared entry.
    unsigned char stairs[256] = {};
    // With 5 layers each step is 51 wide, so entries 0 to 50 hold level 0, 51 to 101 hold 63, and
    // so on.
    const float t = 255.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const int from = static_cast<int>(static_cast<float>(i) * t);
        const int to = std::min(static_cast<int>(static_cast<float>(i + 1) * t), 255);
        for (int j = from; j <= to; ++j)
            stairs[j] = static_cast<unsigned char>(levels[i]);
    }
    // Truncation can end the last step at 254, which would leave this entry at 0 and send pure
    // white to the lowest layer.
    stairs[255] = static_cast<unsigned char>(levels[n - 1]);
    // Grey values below the split spread over the lower half of the staircase, the rest over the
    // upper half.
    const int k = static_cast<int>(255 * (0.9f * balance + 0.05f));
    // For a balance of 0 to 1, k runs from 12 to 242, so neither this division nor the next one
    // meets a zero. At 0.5 it is 127, and a higher balance sends more greys to the dark layers.
    for (int v = 0; v < k; ++v)
        table[v] = stairs[(127 * v) / k];
    // Counted down from white, this covers entries 255 to k, so the two loops together fill the
    // whole table. The index stays between 128 and 255: with k = 127, grey 127 reads stair 128.
    for (int m = 0; m <= 255 - k; ++m)
        table[255 - m] = stairs[255 - (127 * m) / (255 - k)];
}

void CEmbossedPaper::LayerColours(const Settings& s, const int* levels, const LayerMeans& means, RGBColour* colours) {
    const int n = s.n, b = s.nBlend;
    const RGBColour fg = RGBColour::FromBGR(s.dwForeground), bg = RGBColour::FromBGR(s.dwBackground);
    auto mix = [&](int mean, int f, int g, int level) {
        // A high level leans to the foreground, a low one to the background. Shifting by 8 divides
        // by 256 although the weights add up to 255, so colours lose a little: white on both sides
        // gives 254, and 253 after the second mix.
        const int ramp = (f * level + g * (255 - level)) >> 8;
        return (mean * b + ramp * (255 - b)) >> 8;
    };
    for (int m = 0; m < n; ++m) {
        const RGBColour& mean = means.mean[m];
        colours[m] = {mix(mean.r, fg.r, bg.r, levels[m]), mix(mean.g, fg.g, bg.g, levels[m]),
                      mix(mean.b, fg.b, bg.b, levels[m])};
    }
    // Contrast: the outer pairs of layers pulled apart, the lighter side lightened.
    const int half = std::max(n / 2, 1);
    // lo and hi end as the occupied layers nearest the middle, since each later hit replaces the
    // earlier one. Empty layers are passed over because they have no mean of their own to judge
    // brightness by.
    int lo = 0, hi = 0;
    for (int l = 0; l < half; ++l)
        if (means.count[l])
            lo = l;
    for (int l = n - 1; l >= n - half; --l)
        if (means.count[l])
            hi = l;
    // Integer weights for red, green and blue that add up to 255. Only the comparison of two
    // results counts, so the scale does not matter.
    auto luminance = [](const RGBColour& c) { return (76 * c.r + 149 * c.g + 30 * c.b) >> 8; };
    const bool lowIsLighter = luminance(colours[lo]) > luminance(colours[hi]);
    const float contrast = s.fContrast;
    // Moves each sample part of the way to 255: 155 at contrast 0.5 and full strength gains 50 and
    // becomes 205. darken does the same towards 0, taking 155 down to 78.
    auto lighten = [&](RGBColour& c, int strength) {
        for (int* v : {&c.r, &c.g, &c.b})
            *v = std::min(*v + static_cast<int>(contrast * static_cast<float>((255 - *v) * strength / half)), 255);
    };
    auto darken = [&](RGBColour& c, int strength) {
        for (int* v : {&c.r, &c.g, &c.b})
            *v = std::max(*v - static_cast<int>(contrast * static_cast<float>(*v * strength / half)), 0);
    };
    // The outermost pair moves by the full contrast and inner pairs by less. With 5 layers, layers
    // 0 and 4 get 2/2, layers 1 and 3 get 1/2, and the middle layer keeps its colour.
    for (int l = 0; l < half; ++l) {
        const int strength = half - l;
        RGBColour& low = colours[l];
        RGBColour& high = colours[n - 1 - l];
        // Only a single layer would pair with itself; without this it would be lightened and
        // darkened in turn.
        if (&low == &high)
            continue;
        if (lowIsLighter) {
            lighten(low, strength);
            darken(high, strength);
        } else {
            lighten(high, strength);
            darken(low, strength);
        }
    }
}

// One step of a running mix: s parts of the sheet beneath and 255 - s parts of the shadow so far.
// With s = 127, a black shadow over a sample of 200 becomes 99. Callers feed the result back in
// for the next layer, so shadows gradually take on the colours of the stack.
RGBColour CEmbossedPaper::NextShadow(RGBColour shadow, RGBColour under, int s) {
    return {(under.r * s + shadow.r * (255 - s)) >> 8, (under.g * s + shadow.g * (255 - s)) >> 8,
            (under.b * s + shadow.b * (255 - s)) >> 8};
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CEmbossedPaper::LowPassFilter(CFrame* frame, MemoryAllocator* allocator) {
    // The filter call below handles one byte per pixel, so any other frame is refused before its
    // rows are touched.
    if (!frame || !frame->m_pBuffer || frame->m_nDepth != 1 || frame->m_pfPixelFormat != kPixelFormatGray8 ||
        frame->m_nWidth <= 0 || frame->m_nHeight <= 0)
        return false;
    const int w = frame->m_nWidth, h = frame->m_nHeight;
    // The filter writes back into the frame it softens, so it has to read from a copy; otherwise
    // later pixels would average already softened neighbours.
    CFrame copy;
    if (!copy.Init(w + 4, h + 4, 1, allocator, kPixelFormatGray8, frame->m_bFlipped))
        return false;
    // The border counts as uncovered mask: a 3x3 window on an edge pixel reaches one pixel outside
    // the frame and must find zeros there rather than leftover memory.
    for (int y = 0; y < h + 4; ++y)
        std::memset(copy.Row(y), 0, w + 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(copy.Row(y + 2) + 2, frame->Row(y), w);
    return imaging::ippiFilterLowpass_8u_C1R(copy.Row(2) + 2, copy.m_nByteSpan, frame->m_pBuffer, frame->m_nByteSpan,
                                             {w, h}, imaging::ippMskSize3x3) == imaging::ippStsNoErr;
}

// Paints the collage. grey comes in as the blurred grey picture and goes out as the finished
// canvas, while source is only read, for the mean colours. False can leave grey partly painted, so
// the caller must then give up the render.
bool CEmbossedPaper::Process(CFrame& source, CFrame& grey, const Settings& s, int fieldFactor,
                             MemoryAllocator* allocator) {
    const Processors::FrameArg p = Processors::Describe(&source);
    const Processors::FrameArg q = Processors::Describe(&grey);
    if (p.m_kind != Processors::FrameKind::Color8 || q.m_kind != Processors::FrameKind::Color8)
        return false;
    const int w = std::min(p.m_nWidth, q.m_nWidth), h = std::min(p.m_nHeight, q.m_nHeight);
    const int n = std::clamp(s.n, 2, kMaxLayers);
    int levels[kMaxLayers];
    unsigned char table[256];
    CreateGammaTable(s.fBalance, n, levels, table);
    unsigned char layerOf[256];  // the layer whose level a table entry is
    // Turns each grey straight into a layer number by finding its level. The number is always
    // below n, so it can index the sums and counts without a check.
    for (int v = 0; v < 256; ++v)
        layerOf[v] = static_cast<unsigned char>(std::find(levels, levels + n, table[v]) - levels);

    // One plane of layer numbers holds every mask: mask m covers a pixel when its layer is m or
    // above. The means come from the same pass.
    CFrame layers;
    if (!layers.Init(w, h, 1, allocator, kPixelFormatGray8, source.m_bFlipped))
        return false;
    uint64_t sum[kMaxLayers][3] = {}, count[kMaxLayers] = {};
    // The last time the grey values are read. From here on the layer plane stands in for them,
    // because the sheets are painted over the same pixels.
    for (int y = 0; y < h; ++y) {
        const unsigned char* from = p.Row<unsigned char>(y);
        const unsigned char* g = q.Row<unsigned char>(y);
        unsigned char* to = layers.Row(y);
        for (int x = 0; x < w; ++x) {
            // Blue, green, red, alpha is the byte order, so + 2 is red; in a grey picture it
            // serves as the level.
            const int m = layerOf[g[4 * x + 2]];
            to[x] = static_cast<unsigned char>(m);
            sum[m][0] += from[4 * x + 2];
            sum[m][1] += from[4 * x + 1];
            sum[m][2] += from[4 * x];
            ++count[m];
        }
    }
    LayerMeans means;
    for (int m = 0; m < n; ++m) {
        means.count[m] = count[m];
        // With many layers or a picture of few tones some layers stay empty, and their mean would
        // be a division by zero.
        if (count[m])
            means.mean[m] = {static_cast<int>(sum[m][0] / count[m]), static_cast<int>(sum[m][1] / count[m]),
                             static_cast<int>(sum[m][2] / count[m])};
    }
    RGBColour colours[kMaxLayers];
    LayerColours(s, levels, means, colours);

    // Each shadow is its mask moved by (dx, dy) and softened: one pixel of margin past the move is
    // all the softening reads.
    const int d = ShadowDistance(s, h, fieldFactor);
    int dx = 0, dy = 0;
    ShadowOffsets(s.fPhi, d, fieldFactor, dx, dy);
    // With d = 16 the margin is 17: a move of -16 starts in column 1 and a move of +16 ends in
    // column w + 32 of a plane w + 34 wide, so the softening still has a neighbour on each side.
    const int e = d + 1;
    CFrame shadowMask;
    // With no distance a shadow would lie wholly under its own sheet, so the plane is not even
    // allocated.
    if (d != 0 && !shadowMask.Init(w + 2 * e, h + 2 * e, 1, allocator, kPixelFormatGray8, source.m_bFlipped))
        return false;

    // The grey picture becomes the canvas. Layer 0 covers every pixel, so neither the background
    // nor the first shadow would show.
    RGBColour shadow = RGBColour::FromBGR(s.dwShadow);
    for (int m = 0; m < n; ++m) {
        // Runs for layer 0 and for a distance of 0 as well, to keep the running colour in step
        // with ProcessGL. With s = 127, a black shadow and 200 in layer 0, this gives 99 and then
        // 148 for layer 1.
        shadow = NextShadow(shadow, colours[m > 0 ? m - 1 : 0], s.nShadow);
        if (d != 0 && m > 0) {
            // The plane still holds the previous layer's softened mask, and the copy below does
            // not reach the margins, so all of it is cleared.
            for (int y = 0; y < shadowMask.m_nHeight; ++y)
                std::memset(shadowMask.Row(y), 0, shadowMask.m_nWidth);
            for (int y = 0; y < h; ++y) {
                const unsigned char* from = layers.Row(y);
                // Written at the shifted position but read back below at the plain margin e, which
                // is what makes the shadow fall beside its sheet.
                unsigned char* to = shadowMask.Row(e + dy + y) + e + dx;
                for (int x = 0; x < w; ++x)
                    to[x] = from[x] >= m ? 255 : 0;
            }
            if (!LowPassFilter(&shadowMask, allocator))
                return false;
            // The shadow colour over the canvas through the softened mask, as an alpha blend over an
            // opaque picture rounds it.
            for (int y = 0; y < h; ++y) {
                const unsigned char* alpha = shadowMask.Row(e + y) + e;
                unsigned char* to = q.Row<unsigned char>(y);
                for (int x = 0; x < w; ++x) {
                    const int a = alpha[x];
                    if (!a)
                        continue;
                    unsigned char* c = to + 4 * x;
                    if (a == 255) {
                        c[0] = static_cast<unsigned char>(shadow.b);
                        c[1] = static_cast<unsigned char>(shadow.g);
                        c[2] = static_cast<unsigned char>(shadow.r);
                        continue;
                    }
                    // Adding 127 rounds to the nearest value: coverage 128 of black over 200 gives
                    // 25527 / 255 = 100, where plain truncation would give 99.
                    c[0] = static_cast<unsigned char>((a * shadow.b + (255 - a) * c[0] + 127) / 255);
                    c[1] = static_cast<unsigned char>((a * shadow.g + (255 - a) * c[1] + 127) / 255);
                    c[2] = static_cast<unsigned char>((a * shadow.r + (255 - a) * c[2] + 127) / 255);
                }
            }
        }
        // The sheet itself has hard edges.
        const unsigned char sheet[4] = {static_cast<unsigned char>(colours[m].b), static_cast<unsigned char>(colours[m].g),
                                        static_cast<unsigned char>(colours[m].r), 255};
        uint32_t word;
        // Copying bytes keeps the blue, green, red, alpha order in memory whatever the machine's
        // byte order.
        std::memcpy(&word, sheet, 4);
        // Must follow the shadow of the same layer: the sheet hides the shadow where it covers it,
        // leaving it visible only on lower layers. Later sheets then paint over this one, so each
        // pixel ends with the sheet of its own layer.
        for (int y = 0; y < h; ++y) {
            const unsigned char* layer = layers.Row(y);
            unsigned char* to = q.Row<unsigned char>(y);
            // A select rather than a branch: the vectoriser takes it, and sheet edges cost nothing.
            // Host rows need not be aligned to whole words.
            for (int x = 0; x < w; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, to + 4 * x, 4);
                pixel = layer[x] >= m ? word : pixel;
                std::memcpy(to + 4 * x, &pixel, 4);
            }
        }
    }
    return true;
}

bool CEmbossedPaper::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                            RenderInfo* info) {
    return Guarded(false, [&] {
        if (!host)
            return false;
        CProcessorRender render(host);
        // Sends the usage report through this effect's own reporting methods, and has to be set
        // before Finish, which makes the report.
        render.ReportThrough(this);
        const Settings s = ReadSettings(host);
        if (!render.Begin(source, destination))
            return false;
        CFrame& P = render.P();
        CFrame& Q = render.Q();
        const int F = FieldFactor(info);
        // Truncated to a whole number first, as RenderGL does, so both paths blur by the same
        // length.
        const float J = static_cast<float>(BlurLength(s, P.m_nHeight));

        // The grey goes to Q and P keeps the colours, because Process later averages the sharp,
        // unblurred picture.
        if (!Processors::CMonoChrome().Process(&P, &Q, 0xFFFFFFFF))
            return false;
        // Blurring before the layers are cut rounds their outlines; afterwards it would soften the
        // sheet edges instead.
        if (!Processors::CBlur().Process(&Q, &Q, static_cast<float>(F) * J, J, render.Allocator(), false))
            return false;
        if (!Process(P, Q, s, F, render.Allocator()))
            return false;
        return render.Finish(GetName());
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

namespace {

bool IsFloatFormat(PixelFormat format) { return format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F; }

// The layer sums of one pair of read-back frames: the source's red, green and blue at the places
// of its format, the grey picture's level from its channel 2 (the grey texture is never swapped).
// Float samples add up in double precision, so millions of them still give their mean.
template <class Sample, bool Swapped>
void CountLayers(const CFrame& source, const CFrame& grey, const unsigned char* layerOf, int n,
                 CEmbossedPaper::LayerMeans& means) {
    using Sum = std::conditional_t<std::is_same_v<Sample, float>, double, uint64_t>;
    // Alpha comes first in the swapped formats, which moves each colour sample and reverses their
    // order: red is at 1 there and at 2 otherwise.
    constexpr int R = Swapped ? 1 : 2, G = Swapped ? 2 : 1, B = Swapped ? 3 : 0;
    Sum sum[CEmbossedPaper::kMaxLayers][3] = {};
    uint64_t count[CEmbossedPaper::kMaxLayers] = {};
    const int w = std::min(source.m_nWidth, grey.m_nWidth), h = std::min(source.m_nHeight, grey.m_nHeight);
    for (int y = 0; y < h; ++y) {
        const Sample* s = source.RowAs<const Sample>(y);
        const Sample* g = grey.RowAs<const Sample>(y);
        for (int x = 0; x < w; ++x) {
            int level;
            if constexpr (std::is_same_v<Sample, float>) {
                // Float samples may lie outside 0 to 1 or not be numbers at all. Both comparisons
                // fail for a NaN, so it lands on level 0 and the index stays within the table.
                const float v = g[4 * x + 2] * 255.0f;
                level = v >= 255.0f ? 255 : v > 0.0f ? static_cast<int>(v) : 0;
            } else {
                level = g[4 * x + 2];
            }
            const int m = layerOf[level];
            sum[m][0] += s[4 * x + R];
            sum[m][1] += s[4 * x + G];
            sum[m][2] += s[4 * x + B];
            ++count[m];
        }
    }
    for (int m = 0; m < n; ++m) {
        means.count[m] = count[m];
        if (!count[m])
            continue;
        int mean[3];
        // Float means are brought to the 0 to 255 scale and clamped, as bright samples can average
        // above 1; both kinds truncate as Process does.
        for (int c = 0; c < 3; ++c) {
            if constexpr (std::is_same_v<Sample, float>)
                mean[c] = static_cast<int>(std::clamp(sum[m][c] / static_cast<double>(count[m]) * 255.0, 0.0, 255.0));
            else
                mean[c] = static_cast<int>(std::min<uint64_t>(sum[m][c] / count[m], 255));
        }
        means.mean[m] = {mean[0], mean[1], mean[2]};
    }
}

}  // namespace

// Averages the source's colours per layer on the processor, from copies of both textures. It must
// run while grey still holds the blurred grey picture, before ProcessGL clears that texture for
// the canvas.
bool CEmbossedPaper::CalcColorTab(TextureParams& source, TextureParams& grey, const unsigned char* table,
                                  const int* levels, int n, LayerMeans& means) {
    const PixelFormat format = source.pfPixelFormat;
    if (!IsEffectFormat(format) || grey.pfPixelFormat != UnswappedFormat(format))
        return false;
    const int w = std::min(source.nRoiWidth, grey.nRoiWidth), h = std::min(source.nRoiHeight, grey.nRoiHeight);
    // Bytes per pixel: four floats or four bytes.
    const int depth = IsFloatFormat(format) ? 16 : 4;
    CFrame S, G;
    if (!S.Init(w, h, depth, nullptr, format, source.bFlipped) ||
        !G.Init(w, h, depth, nullptr, grey.pfPixelFormat, grey.bFlipped) || !ReadBack(source, S) || !ReadBack(grey, G))
        return false;
    unsigned char layerOf[256];
    for (int v = 0; v < 256; ++v)
        layerOf[v] = static_cast<unsigned char>(std::find(levels, levels + n, table[v]) - levels);
    switch (format) {
    case kPixelFormatBGRA8: CountLayers<uint8_t, false>(S, G, layerOf, n, means); break;
    case kPixelFormatARGB8: CountLayers<uint8_t, true>(S, G, layerOf, n, means); break;
    case kPixelFormatBGRA32F: CountLayers<float, false>(S, G, layerOf, n, means); break;
    // Only float ARGB is left here, since IsEffectFormat has already turned away everything but
    // the four formats.
    default: CountLayers<float, true>(S, G, layerOf, n, means); break;
    }
    return true;
}

bool CEmbossedPaper::MonoChromeGL(TextureParams& source, TextureParams& target, uint32_t tint) {
    CGPUProgram grey(*this);
    if (!grey.Create(EffectShaders::_ssVertexDefault, EffectShaders::_ssEmbossedPaper_MonoChrome) ||
        !SetRenderTarget(&target))
        return false;
    BindShader(*grey);
    grey->SetInt1("SwapChannelsSrc", IsSwappedFormat(source.pfPixelFormat) ? 1 : 0);
    grey->SetInt1("SwapChannelsDst", IsSwappedFormat(target.pfPixelFormat) ? 1 : 0);
    const RGBColour t = RGBColour::FromBGR(tint);
    grey->SetFloat3("Color", t.r / 255.0f, t.g / 255.0f, t.b / 255.0f);
    grey->SetInt1("bTruncate", IsFloatFormat(target.pfPixelFormat) ? 0 : 1);
    return BuildQuad(source, false, nullptr);
}

// Builds the collage from the blurred grey in T0, with other as a second canvas whose contents are
// lost. result tells the caller which of the two holds the finished picture.
bool CEmbossedPaper::ProcessGL(TextureParams& source, TextureParams& T0, TextureParams& other, const Settings& s,
                               int fieldFactor, const RenderInfo* info, TextureParams*& result) {
    using namespace EffectShaders;
    // Set before anything can fail, so result always points to a texture, even when false is
    // returned.
    result = &T0;
    const int n = std::clamp(s.n, 2, kMaxLayers);
    int levels[kMaxLayers];
    unsigned char table[256];
    CreateGammaTable(s.fBalance, n, levels, table);
    // The level is stored in the fourth component and the other three stay 0. The texture is one
    // row of 256 texels of four floats, hence the row size of 256 * 16 bytes.
    float tableTexels[256 * 4] = {};
    for (int i = 0; i < 256; ++i)
        tableTexels[4 * i + 3] = table[i] / 255.0f;
    AspectHelper aspect;
    aspect.Init(info, false, false);
    const int w = std::min(source.nRoiWidth, T0.nRoiWidth), h = std::min(source.nRoiHeight, T0.nRoiHeight);

    CGPUProgram mask(*this), sheet(*this), shadowPass(*this);
    CGPUTexture U(*this), V(*this), levelTable(*this);
    if (!mask.Create(_ssVertexBiTexture, _ssEmbossedPaper_FirstPass) ||
        !sheet.Create(_ssVertexBiTexture, _ssEmbossedPaper_SecondPass) ||
        !shadowPass.Create(_ssVertexBiTexture, _ssEmbossedPaper_MakeShadow) ||
        !U.Create(w, h, kPixelFormatBGRA32F) || !SetRenderTarget(&*U) || !ClearCurrentRT(0, 0, 0, 1) ||
        !V.Create(w, h, kPixelFormatBGRA32F) || !GPUProcessors::CCopy(this).Process(T0, *V) ||
        !levelTable.Create(256, 1, kPixelFormatBGRA32F, tableTexels, 256 * 16))
        return false;
    LayerMeans means;
    // T0 still holds the grey picture at this point. The clear below destroys it, and from then on
    // the masks are drawn from its copy V.
    if (!CalcColorTab(source, T0, table, levels, n, means))
        return false;
    RGBColour colours[kMaxLayers];
    LayerColours(s, levels, means, colours);

    const RGBColour background = RGBColour::FromBGR(s.dwBackground);
    if (!SetRenderTarget(&T0) || !ClearCurrentRT(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1))
        return false;
    const int d = ShadowDistance(s, h, fieldFactor);
    // Moves are cut to whole pixels here, while ShadowOffsets rounds them: a distance of 16 at an
    // eighth of a turn gives 11 here and 12 on the processor.
    const float sx = std::trunc(VLMath::FastCos(s.fPhi) * static_cast<float>(d) * aspect.fAspect);
    // Rows of a bottom-up texture run up the picture.
    const float sy = std::trunc(VLMath::FastSin(s.fPhi) * static_cast<float>(d)) * (source.bFlipped ? -1.0f : 1.0f);
    const int floatGrey = IsFloatFormat(T0.pfPixelFormat) ? 1 : 0;
    // The canvas goes back and forth between T0 and the other texture, each pass reading one and
    // drawing the other.
    TextureParams* canvas = &T0;
    TextureParams* spare = &other;
    RGBColour shadow = RGBColour::FromBGR(s.dwShadow);
    for (int m = 0; m < n; ++m) {
        // U is redrawn for every layer, and both the shadow and the sheet of this layer read it,
        // so the mask pass has to come first.
        if (!SetRenderTarget(&*U))
            return false;
        BindShader(*mask);
        mask->SetFloat1("fLayerValue", levels[m] / 255.0f);
        mask->SetInt1("bFloatGrey", floatGrey);
        if (!BuildQuad(*V, *levelTable, false, nullptr))
            return false;

        // The same running mix as in Process; keep the two calls alike or the renders drift apart
        // in colour.
        shadow = NextShadow(shadow, colours[m > 0 ? m - 1 : 0], s.nShadow);
        if (d != 0) {
            if (!SetRenderTarget(spare))
                return false;
            BindShader(*shadowPass);
            // The shift is given as a fraction of the texture: 16 pixels across a width of 1920
            // become about 0.0083.
            shadowPass->SetFloat2("fShift", sx / static_cast<float>(w), sy / static_cast<float>(h));
            shadowPass->SetFloat4("fShadowColor", shadow.r / 255.0f, shadow.g / 255.0f, shadow.b / 255.0f,
                                  s.nShadow / 255.0f);
            if (!BuildQuad(*U, *canvas, false, nullptr))
                return false;
            std::swap(canvas, spare);
        }

        if (!SetRenderTarget(spare))
            return false;
        BindShader(*sheet);
        sheet->SetFloat4("fColor", colours[m].r / 255.0f, colours[m].g / 255.0f, colours[m].b / 255.0f, 1.0f);
        sheet->SetInt1("SwapChannelsSrc2", IsSwappedFormat(source.pfPixelFormat) ? 1 : 0);
        if (!PrepareShader(canvas, &*U, &source) || !BuildQuad(*canvas, *U, false, nullptr))
            return false;
        // Swapping after each pass keeps canvas on the newest picture, so no pass reads the
        // texture it draws to.
        std::swap(canvas, spare);
    }
    // With shadows there are two swaps per layer, so the picture ends in T0. Without them there is
    // one, and an odd count such as 5 layers ends in the other texture.
    result = canvas;
    return true;
}

bool CEmbossedPaper::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        return GPUCapsSkeleton(host, caps, {{&_ssVertexDefault, &_ssEmbossedPaper_FirstPass}});
    });
}

bool CEmbossedPaper::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                              RenderInfo* info) {
    return Guarded(false, [&] {
        // The work textures and channel swaps are chosen from the source's format alone, so the
        // destination must share it.
        if (!source || !destination || !IsEffectFormat(source->pfPixelFormat) ||
            destination->pfPixelFormat != source->pfPixelFormat)
            return false;
        const Settings s = ReadSettings(host);
        const int width = source->nRoiWidth;
        const int height = source->nRoiHeight;
        const int F = FieldFactor(info);
        const int J = BlurLength(s, height);
        // Work textures in the source's unswapped twin: the programs write true colour order.
        const PixelFormat work = UnswappedFormat(source->pfPixelFormat);

        CGPUTexture T0(*this), T1(*this);
        bool r = T0.Create(width, height, work) && T1.Create(width, height, work);
        if (r) {
            CommonGLSetup();
            TextureParams* result = &*T0;
            // The order fixes the roles: T1 takes the grey, the blur moves it into T0, and T1 is
            // then free to be overwritten as the second canvas.
            r = MonoChromeGL(*source, *T1, 0xFFFFFFFF) &&
                GPUProcessors::CBlur(this).Process(*T1, *T0, F * J, J, nullptr, true) &&
                ProcessGL(*source, *T0, *T1, s, F, info, result);
            // Reached on failure too, which works because result starts at T0 and only ever moves
            // to T1. The final copy needs the source's row direction to keep the picture upright.
            result->bFlipped = source->bFlipped;
            // Called whether or not the passes succeeded, so a failed render also ends its passes.
            EndPasses();
            // A failed step leaves the destination as it was.
            if (r)
                r = SetRenderTarget(nullptr) && FinalCopy(*result, *destination);
        }
        T0.Free();
        T1.Free();
        // Reached after a failed pass as well as a successful one, without a frame to pass along;
        // the processor path reports only once the alpha copy has succeeded.
        AddUsageStatistics(GetName(), nullptr);
        return r;
    });
}
