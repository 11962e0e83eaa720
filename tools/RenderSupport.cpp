/*
 * Carries pixels between PNG files, host frames and effects, and lays finished pictures out as a
 * labelled sheet. A picture becomes a host frame through HostFrame::From, an effect renders from
 * one frame into another on the processor or through textures, and ToPicture brings the result
 * back to RGBA bytes. GPURenderer needs Init and then Attach before Supported or Render, because
 * both pass the attached video host on to the effect. Preset and parameter text goes into the same
 * video host, so it has to be applied before the render that should see it. Failures come back as
 * false, in several functions with a reason in a string.
 */
#include "tools/RenderSupport.h"

#include <png.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/GPUMonitor.h"

namespace render {

// The cast comes first so that the whole product is computed in size_t. A fill of 0xFF000000 lands
// in memory as 00 00 00 FF on a little-endian machine, which is opaque black in RGBA order.
Picture::Picture(int w, int h, uint32_t fill) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::memcpy(&rgba[i], &fill, 4);
}

// ---------------------------------------------------------------------------------------------
// PNG files

bool ReadPng(const std::string& path, Picture* out, std::string* error) {
    png_image image;
    // libpng's simplified API requires a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return false;
    }
    // The begin call has read the header, so width and height are known here. Setting the format
    // now makes libpng convert whatever the file holds to four 8-bit channels, and PNG_IMAGE_SIZE
    // below depends on it.
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which is the layout Picture::At computes with.
    // Decoding goes into a local picture, so *out keeps its old contents when the file turns out
    // to be damaged.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *out = std::move(picture);
    return true;
}

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // The first 0 asks for no conversion to 8 bits, as the samples already are; the second is the
    // row stride, again meaning tight rows.
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Host frames

const FormatName kFormats[4] = {
    {"bgra8", kPixelFormatBGRA8},
    {"argb8", kPixelFormatARGB8},
    {"bgra32f", kPixelFormatBGRA32F},
    {"argb32f", kPixelFormatARGB32F},
};

// The match is exact and case-sensitive, and *format is left alone when no name fits, so a
// caller's default survives a bad name.
bool FormatByName(const std::string& name, PixelFormat* format) {
    for (const FormatName& f : kFormats)
        if (name == f.name) {
            *format = f.format;
            return true;
        }
    return false;
}

const char* NameOfFormat(PixelFormat format) {
    for (const FormatName& f : kFormats)
        if (f.format == format)
            return f.name;
    return "?";
}

namespace {

// Bytes per pixel, not bits: a four-channel float pixel is 4 x 4 = 16 bytes. From and ToPicture
// recognise float frames by that 16, so no other format may return it.
int DepthOf(PixelFormat format) {
    switch (format) {
    case kPixelFormatBGRA8:
    case kPixelFormatARGB8: return 4;
    case kPixelFormatBGRA32F:
    case kPixelFormatARGB32F: return 16;
    case kPixelFormatGray8: return 1;
    case kPixelFormatGray32F: return 4;
    default: return 4;
    }
}

// Where red, green, blue and alpha sit in a pixel of a four-channel format.
void ChannelPlaces(PixelFormat format, int places[4]) {
    // The tables are indexed in RGBA order and give a channel number, not a byte offset. Red in
    // ARGB is channel 1: byte 1 of an 8-bit pixel, but byte 4 of a float pixel, which is why the
    // callers multiply by 4 there.
    const bool swapped = format == kPixelFormatARGB8 || format == kPixelFormatARGB32F;
    const int bgra[4] = {2, 1, 0, 3}, argb[4] = {1, 2, 3, 0};
    std::memcpy(places, swapped ? argb : bgra, sizeof bgra);
}

uint8_t ToByte(float f) {
    // Written as a negation so that NaN, for which every comparison is false, also becomes 0
    // instead of reaching lround. Values above 1 are clamped below; 0.5 gives 127.5 and rounds to
    // 128.
    if (!(f > 0))
        return 0;
    if (f >= 1)
        return 255;
    return static_cast<uint8_t>(std::lround(f * 255));
}

}  // namespace

HostFrame::HostFrame(int width, int height, PixelFormat format, int padding, bool bottomUp, uint8_t fill) {
    m_depth = DepthOf(format);
    // The pitch stays positive even for a bottom-up frame; the direction is held in nByteSpan
    // alone. Code that walks picture rows therefore goes through Row, and code that wants the raw
    // block uses Bytes with Pitch.
    m_pitch = width * m_depth + padding;
    m_bytes.assign(static_cast<size_t>(m_pitch) * height, fill);
    // The parameters point into m_bytes, so the vector must not be resized afterwards. Moving a
    // frame keeps the vector's storage and with it this pointer.
    m_params.pBuffer = m_bytes.data();
    m_params.nWidth = width;
    m_params.nHeight = height;
    m_params.nByteSpan = m_pitch;
    m_params.nDepth = m_depth;
    m_params.pfPixelFormat = format;
    // The buffer pointer moves to the last stored row and the span turns negative. With a pitch of
    // 12 and 3 rows, row 0 starts at byte 24 and row 2 at byte 0. The height test keeps an empty
    // frame from computing an offset for row -1.
    if (bottomUp && height > 0) {
        m_params.pBuffer = m_bytes.data() + static_cast<size_t>(m_pitch) * (height - 1);
        m_params.nByteSpan = -m_pitch;
    }
}

// The span may be negative, so the product is taken in a signed type as wide as a pointer.
uint8_t* HostFrame::Row(int y) { return m_params.pBuffer + static_cast<ptrdiff_t>(m_params.nByteSpan) * y; }
const uint8_t* HostFrame::Row(int y) const {
    return m_params.pBuffer + static_cast<ptrdiff_t>(m_params.nByteSpan) * y;
}

// Padding bytes keep the constructor's fill of 0, because the loops write pixels and nothing
// beyond them.
HostFrame HostFrame::From(const Picture& picture, PixelFormat format, int padding, bool bottomUp) {
    HostFrame frame(picture.width, picture.height, format, padding, bottomUp);
    int places[4];
    ChannelPlaces(format, places);
    const bool isFloat = frame.m_depth == 16;
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            for (int c = 0; c < 4; ++c) {
                if (isFloat) {
                    // Bytes map to 0..1, so 255 becomes exactly 1.0, and ToByte reverses the step.
                    // memcpy is used because a row is a byte buffer with no promise of float
                    // alignment when padding is odd.
                    const float f = p[c] / 255.0f;
                    std::memcpy(row + x * 16 + places[c] * 4, &f, 4);
                } else {
                    row[x * 4 + places[c]] = p[c];
                }
            }
        }
    }
    return frame;
}

// The inverse of From: channel c of the picture is read from the same place that From wrote it to.
// Float values outside 0..1 are clamped by ToByte, so anything an effect renders beyond that range
// is lost here.
Picture HostFrame::ToPicture() const {
    Picture picture(m_params.nWidth, m_params.nHeight);
    int places[4];
    ChannelPlaces(m_params.pfPixelFormat, places);
    const bool isFloat = m_depth == 16;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = Row(y);
        for (int x = 0; x < picture.width; ++x) {
            uint8_t* p = picture.At(x, y);
            for (int c = 0; c < 4; ++c) {
                if (isFloat) {
                    float f;
                    std::memcpy(&f, row + x * 16 + places[c] * 4, 4);
                    p[c] = ToByte(f);
                } else {
                    p[c] = row[x * 4 + places[c]];
                }
            }
        }
    }
    return picture;
}

// The braces zero every member that is not set below. The fields choice changes two members
// together, the flag and the field mode, and they have to stay in step.
RenderInfo MakeRenderInfo(bool fields, int frameSeed) {
    RenderInfo info{};
    info.nRenderFlags = kRenderFlagPixelAspect | (fields ? kRenderFlagFields : 0);
    info.dPixelAspect = 1.0;
    info.nFrameSeed = frameSeed;
    info.nFieldMode = fields ? 0 : 3;
    return info;
}

bool RenderProcessor(IVideoEffect* effect, host::VideoHost& videoHost, HostFrame& source, HostFrame& destination,
                     RenderInfo& info) {
    // The source frame is passed in both frame positions ahead of the destination.
    return effect->Render(&videoHost, &source.Params(), &source.Params(), &destination.Params(), &info);
}

// ---------------------------------------------------------------------------------------------
// The GPU

bool UsePrivateMonitorQueue() {
    // Without IPC_CREAT this call looks the queue up and creates nothing. It also makes a repeated
    // call harmless, since the queue created by the first one is found here.
    if (::msgget(GPUMonitoring::kGPUMonitorQueueKey, 0) >= 0)
        return true;  // a monitor is there; its queue takes the messages
    // A new IPC namespace starts empty and applies to the calling thread and to threads it starts
    // later, hence the need to call this early. The kernel normally refuses it to a process
    // without the needed privilege.
    if (::unshare(CLONE_NEWIPC) != 0)
        return false;
    // The same key is used, but it now resolves inside the new namespace, so nothing outside this
    // process's namespace sees the queue. Mode 0600 limits it to the owner.
    return ::msgget(GPUMonitoring::kGPUMonitorQueueKey, IPC_CREAT | 0600) >= 0;
}

// Creates the context first, because the GL half is built on a pointer to it. No video host is
// linked yet; that is Attach's work.
bool GPURenderer::Init(std::string* error) {
    m_context = host::GLContext::Create(error);
    if (!m_context)
        return false;
    m_hostGL = std::make_unique<host::VideoHostGL>(m_context.get());
    return true;
}

void GPURenderer::Attach(host::VideoHost& videoHost) {
    // Unlinks the former video host first, so that it does not keep a pointer to this renderer's
    // GL half. The two lines after it link both directions, and Detach clears both.
    Detach();
    m_videoHost = &videoHost;
    videoHost.SetVideoHostGL(m_hostGL.get());
    m_hostGL->SetVideoHost(&videoHost);
}

// Works in any state, including before Init and after an earlier Detach, because each side is
// tested before it is touched.
void GPURenderer::Detach() {
    if (m_videoHost)
        m_videoHost->SetVideoHostGL(nullptr);
    if (m_hostGL)
        m_hostGL->SetVideoHost(nullptr);
    m_videoHost = nullptr;
}

// A video host can outlive the renderer, so its pointer to m_hostGL is cleared before that object
// is destroyed. An attached video host must still exist at this point.
GPURenderer::~GPURenderer() { Detach(); }

namespace {

// A successful QueryInterface hands over a reference, so each caller has to Release the result. A
// null effect and one without the interface give the same null answer.
IVideoGPUEffect* GPUPart(IVideoEffect* effect) {
    void* out = nullptr;
    if (!effect || effect->QueryInterface(IID_VideoGPUEffect, &out) != S_OK)
        return nullptr;
    return static_cast<IVideoGPUEffect*>(out);
}

}  // namespace

bool GPURenderer::Supported(IVideoEffect* effect, std::string* reason) {
    IVideoGPUEffect* gpu = GPUPart(effect);
    if (!gpu) {
        *reason = "the effect has no GPU interface";
        return false;
    }
    GPUCaps caps{};
    const bool answered = gpu->GetGPUCaps(m_videoHost, m_context.get(), &caps, 0);
    // Released before the answers are examined, so no return below can miss it; caps is a local
    // structure and stays readable.
    gpu->Release();
    if (!answered) {
        *reason = "the effect's GPU operations cannot run on this context";
        return false;
    }
    // Bit 0 is tested separately from the call's result, which gives two distinct reasons: the
    // query was refused, or it succeeded and reported no support.
    if (!(caps.bSupported & 1)) {
        *reason = "the effect's programs do not build on this context";
        return false;
    }
    return true;
}

bool GPURenderer::Render(IVideoEffect* effect, HostFrame& source, HostFrame& destination, RenderInfo& info) {
    IVideoGPUEffect* gpu = GPUPart(effect);
    if (!gpu)
        return false;
    const FrameParams& s = source.Params();
    const FrameParams& d = destination.Params();
    // Textures take their rows top first; a bottom-up frame is handed over as its picture. The
    // destination texture starts as the destination frame, so what a render leaves alone shows.
    auto topFirst = [](const HostFrame& frame) {
        const FrameParams& p = frame.Params();
        // The new frame has no padding and runs top first, so its bytes can be uploaded as one
        // block. Copying through Row on both sides removes the source's padding and direction.
        HostFrame copy(p.nWidth, p.nHeight, p.pfPixelFormat);
        for (int y = 0; y < p.nHeight; ++y)
            std::memcpy(copy.Row(y), frame.Row(y), static_cast<size_t>(p.nWidth) * frame.Depth());
        return copy;
    };
    HostFrame upload = topFirst(source), readBack = topFirst(destination);
    TextureParams src, dst;
    // Both textures are attempted even if the first fails, and haveDestination is kept apart from
    // ok. The read-back below can then run whenever there is a destination, while the render
    // itself needs both.
    bool ok = m_hostGL->CreateTexture(m_context.get(), &src, nullptr, s.nWidth, s.nHeight, s.pfPixelFormat,
                                      upload.Bytes().data(), upload.Pitch(), nullptr);
    const bool haveDestination = m_hostGL->CreateTexture(m_context.get(), &dst, nullptr, d.nWidth, d.nHeight,
                                                         d.pfPixelFormat, readBack.Bytes().data(), readBack.Pitch(),
                                                         nullptr);
    ok = ok && haveDestination &&
         gpu->RenderGPU(kRenderTypeDefault, m_videoHost, m_context.get(), &src, nullptr, &dst, &info);
    if (haveDestination) {
        ::glFinish();
        if (m_hostGL->ReadPixels(m_context.get(), &dst, d.nWidth, d.nHeight, readBack.Pitch(), readBack.Bytes().data()))
            for (int y = 0; y < d.nHeight; ++y)
                std::memcpy(destination.Row(y), readBack.Row(y), static_cast<size_t>(d.nWidth) * readBack.Depth());
        else
            ok = false;
    }
    // There is no return between creating the textures and this point, so a failed render or
    // read-back also comes through here.
    if (src.pTexture)
        m_hostGL->FreeTexture(&src, true);
    if (dst.pTexture)
        m_hostGL->FreeTexture(&dst, true);
    gpu->Release();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Parameters

bool LoadPresetByName(IVideoEffect* effect, host::VideoHost& videoHost, const std::string& preset) {
    char* end = nullptr;
    const long n = std::strtol(preset.c_str(), &end, 10);
    // Text that is a number to its last character is an index, so a preset whose name is all
    // digits has to be chosen by index. "3" loads preset 3, while "3D" stops at the D and is
    // looked up as a name.
    if (!preset.empty() && end && *end == 0)
        return n >= 0 && videoHost.LoadPreset(effect, static_cast<unsigned>(n));
    // Presets are numbered without gaps as far as this search goes: the first null name ends it.
    // With duplicate names the lowest index wins.
    for (unsigned p = 0;; ++p) {
        const char* name = effect->EnumPreset(p);
        if (!name)
            return false;
        if (preset == name)
            return videoHost.LoadPreset(effect, p);
    }
}

bool SetParamFromText(IVideoEffect* effect, host::VideoHost& videoHost, const std::string& assignment,
                      std::string* reason) {
    // Splits at the first equals sign, so any later one belongs to the value. A sign in first
    // place is refused, which also means that the index text below is never empty.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        *reason = "--param needs INDEX=VALUE, not " + assignment;
        return false;
    }
    char* end = nullptr;
    const std::string indexText = assignment.substr(0, equals), valueText = assignment.substr(equals + 1);
    const long index = std::strtol(indexText.c_str(), &end, 10);
    EffectParamSetup setup{};
    // EnumParam does two jobs: it rejects an index that the effect does not have, and it fills in
    // the kind that decides how the value is read.
    if (*end || index < 0 || !effect->EnumParam(static_cast<unsigned>(index), &setup)) {
        *reason = "the effect has no parameter " + indexText;
        return false;
    }
    const unsigned i = static_cast<unsigned>(index);
    const char* text = valueText.c_str();
    end = nullptr;
    switch (setup.DefaultParam.nType) {
    case kParamFloat: {
        const float f = std::strtof(text, &end);
        // The first test catches an empty or non-numeric value, the second trailing text such as
        // "0.5x". Leaving the switch leads to the shared "cannot read" message at the end.
        if (end == text || *end)
            break;
        videoHost.SetFloat(i, f);
        return true;
    }
    case kParamList: {
        const long n = std::strtol(text, &end, 10);
        if (end == text || *end)
            break;
        videoHost.SetInt(i, static_cast<int32_t>(n));
        return true;
    }
    case kParamColor: {
        // Seven characters are the # and six digits. A shorter form such as #FFF falls to the
        // numeric branch, where nothing can be converted, and is refused.
        if (text[0] == '#' && std::strlen(text) == 7) {
            const unsigned long rgb = std::strtoul(text + 1, &end, 16);
            if (*end)
                break;
            // Swaps red and blue and leaves green in place: #FF8000 gives 0xFF | 0x8000 | 0, which
            // is 0x0080FF.
            videoHost.SetColor(i, static_cast<uint32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)));
            return true;
        }
        // Base 0 lets the prefix decide, so 0x0080FF and decimal 33023 are the same colour. No
        // bytes are swapped here.
        const unsigned long bgr = std::strtoul(text, &end, 0);
        if (end == text || *end)
            break;
        videoHost.SetColor(i, static_cast<uint32_t>(bgr));
        return true;
    }
    case kParamCheckBox:
        if (valueText == "0" || valueText == "1") {
            videoHost.SetCheck(i, valueText == "1");
            return true;
        }
        break;
    default: *reason = "parameter " + indexText + " takes no value"; return false;
    }
    *reason = "cannot read " + valueText + " as a value of parameter " + indexText;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The contact sheet

Picture Shrink(const Picture& picture, int maxWidth) {
    // A picture that already fits comes back at its own size, since nothing here enlarges. The
    // zero test covers a negative maxWidth and keeps the divisions below away from a width of 0.
    if (picture.width <= maxWidth || picture.width == 0)
        return picture;
    const int width = maxWidth;
    // Keeps the proportions and rounds down: 1920 x 1080 at width 300 gives 168 rows. The maximum
    // saves a very wide, flat picture from ending up with none.
    const int height = std::max(1, static_cast<int>(static_cast<long long>(picture.height) * width / picture.width));
    Picture out(width, height);
    for (int y = 0; y < height; ++y) {
        const int y0 = y * picture.height / height, y1 = std::max(y0 + 1, (y + 1) * picture.height / height);
        for (int x = 0; x < width; ++x) {
            // Each box starts where the one before it ends, so no source pixel is skipped or
            // counted twice. From 1920 to 300 columns the boxes begin 0..6, 6..12, 12..19. The
            // minimum size of one pixel keeps the divisor n above zero.
            const int x0 = x * picture.width / width, x1 = std::max(x0 + 1, (x + 1) * picture.width / width);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int v = y0; v < y1; ++v)
                for (int u = x0; u < x1; ++u)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += picture.At(u, v)[c];
            const unsigned n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
            for (int c = 0; c < 4; ++c)
                out.At(x, y)[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

namespace {

// The built-in font: 5 x 7 cells, one byte per row, bit 4 the leftmost pixel.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// GlyphOf searches this from the front, so the order is free, but the question mark has to stay
// because it replaces characters that are not here.
constexpr Glyph kGlyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}}, {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}}, {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}}, {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
};
// The advance is the cell's five columns plus one blank column between letters.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kAdvance = 6;

// Returns a reference into the static table, so it stays valid. Bytes outside the table draw as a
// question mark, and a multi-byte UTF-8 character therefore gives one for each of its bytes.
const Glyph& GlyphOf(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return g;
    for (const Glyph& g : kGlyphs)
        if (g.c == '?')
            return g;
    return kGlyphs[0];
}

// Clips to the picture on all four sides, which matters because Picture::At checks nothing.
// DrawText relies on this for text that runs over an edge.
void FillRect(Picture& picture, int x, int y, int w, int h, uint32_t colour) {
    for (int v = std::max(0, y); v < std::min(picture.height, y + h); ++v)
        for (int u = std::max(0, x); u < std::min(picture.width, x + w); ++u)
            std::memcpy(picture.At(u, v), &colour, 4);
}

}  // namespace

// Leaves out the blank column after the last letter: three letters at scale 2 measure (3 * 6 - 1)
// * 2 = 34.
int TextWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kAdvance - 1) * scale;
}

int DrawText(Picture& picture, int x, int y, const std::string& text, uint32_t colour, int scale) {
    int pen = x;
    for (char c : text) {
        const Glyph& g = GlyphOf(c);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (g.rows[row] & (0x10 >> col))
                    FillRect(picture, pen + col * scale, y + row * scale, scale, scale, colour);
        pen += kAdvance * scale;
    }
    // This is the pen's full movement, including the gap after the last letter: 36 for three
    // letters at scale 2, against 34 from TextWidth. The next text can start right at x plus this
    // value.
    return pen - x;
}

Picture ComposeSheet(const std::vector<SheetCell>& cells, int columns, int cellWidth) {
    constexpr int kMargin = 12, kScale = 2, kLabel = kGlyphHeight * kScale + 8;
    constexpr uint32_t kBackground = 0xFFF0F0F0u, kInk = 0xFF202020u, kFailed = 0xFFC8C8C8u;
    columns = std::max(1, columns);
    // All cells share the height of the tallest picture scaled to cellWidth, which keeps the rows
    // level. Starting at 1 leaves a visible height when every render failed.
    int cellHeight = 1;
    for (const SheetCell& c : cells)
        if (c.picture.width > 0)
            cellHeight = std::max(cellHeight, c.picture.height * cellWidth / std::max(1, c.picture.width));
    // Rounds up, so 7 cells in 3 columns need (7 + 2) / 3 = 3 rows.
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    // One margin leads and one follows every cell: 3 columns of 300 give 12 + 3 * 312 = 948
    // pixels. The positions in the loop use the same steps, so the two must change together.
    Picture sheet(kMargin + columns * (cellWidth + kMargin), kMargin + rows * (kLabel + cellHeight + kMargin),
                  kBackground);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int x = kMargin + static_cast<int>(i % columns) * (cellWidth + kMargin);
        const int y = kMargin + static_cast<int>(i / columns) * (kLabel + cellHeight + kMargin);
        DrawText(sheet, x, y, cells[i].label, kInk, kScale);
        const Picture& p = cells[i].picture;
        if (p.width == 0) {
            FillRect(sheet, x, y + kLabel, cellWidth, cellHeight, kFailed);
            // At scale 2 the text is 14 pixels high, so going up by kGlyphHeight, which is 7,
            // centres it in the grey box.
            DrawText(sheet, x + 8, y + kLabel + cellHeight / 2 - kGlyphHeight, "render failed", kInk, kScale);
            continue;
        }
        // A picture narrower than the cell is not enlarged and sits at the cell's top left. The
        // height limit in the loop keeps a picture out of the row below.
        const Picture thumb = Shrink(p, cellWidth);
        // The sheet is opaque: a cell shows its colours whatever alpha the render left.
        for (int v = 0; v < thumb.height && v < cellHeight; ++v)
            for (int u = 0; u < thumb.width; ++u) {
                uint8_t* to = sheet.At(x + u, y + kLabel + v);
                std::memcpy(to, thumb.At(u, v), 3);
                to[3] = 255;
            }
    }
    return sheet;
}

}  // namespace render
