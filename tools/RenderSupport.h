// What easel-render, the effect tests and the benchmarks share to drive effects the way a host
// does: pictures in and out of PNG files, the host's frames in each pixel format, renders on the
// processor and on the GPU through the reference host, and the contact sheet with its labels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Interfaces.h"
#include "host/GLHost.h"
#include "host/VideoHost.h"

namespace render {

// An 8-bit RGBA picture, rows tight, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Picture() = default;
    Picture(int w, int h, uint32_t fill = 0xFF000000u);  // fill is 0xAABBGGRR
    uint8_t* At(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* At(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

bool ReadPng(const std::string& path, Picture* out, std::string* error);
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

// The host formats easel-render offers, by their command-line names.
struct FormatName {
    const char* name;
    PixelFormat format;
};
extern const FormatName kFormats[4];
bool FormatByName(const std::string& name, PixelFormat* format);
const char* NameOfFormat(PixelFormat format);

// A picture in a host pixel format, as the host would hand it over.
class HostFrame {
public:
    // A width x height frame of `format`, every byte `fill`; `padding` bytes end each row, and a
    // bottom-up frame stores its rows downward in memory (negative pitch).
    HostFrame(int width, int height, PixelFormat format, int padding = 0, bool bottomUp = false, uint8_t fill = 0);
    // The picture in `format`.
    static HostFrame From(const Picture& picture, PixelFormat format, int padding = 0, bool bottomUp = false);

    Picture ToPicture() const;
    FrameParams& Params() { return m_params; }
    const FrameParams& Params() const { return m_params; }
    // Start of picture row y (0 = top), whichever way the rows run.
    uint8_t* Row(int y);
    const uint8_t* Row(int y) const;
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    int Pitch() const { return m_pitch; }
    int Depth() const { return m_depth; }

private:
    std::vector<uint8_t> m_bytes;
    FrameParams m_params{};
    int m_pitch = 0;
    int m_depth = 0;
};

// The record of one render: fields or not, a frame number, pixel aspect 1.
RenderInfo MakeRenderInfo(bool fields, int frameSeed);

// Renders on the processor: true when the effect's Render said so.
bool RenderProcessor(IVideoEffect* effect, host::VideoHost& videoHost, HostFrame& source, HostFrame& destination,
                     RenderInfo& info);

// When no GPU monitor runs, every GPU render would wait for one. Called before any thread or GL
// context exists, this gives the process a message queue of its own in an IPC namespace of its
// own, so renders send their messages and go on. False when the system refuses; renders then
// still work, slower.
bool UsePrivateMonitorQueue();

// The reference host's GL half on a context of its own.
class GPURenderer {
public:
    // False with the reason when no OpenGL context can be made.
    bool Init(std::string* error);
    bool Init(host::VideoHost& videoHost, std::string* error) { return Init(error) && (Attach(videoHost), true); }
    // Renders for this video host from now on (its parameters, its allocator).
    void Attach(host::VideoHost& videoHost);
    void Detach();
    host::GLContext* Context() { return m_context.get(); }
    host::VideoHostGL* HostGL() { return m_hostGL.get(); }

    // GetGPUCaps as a host asks it; false with the reason when the effect cannot render here.
    bool Supported(IVideoEffect* effect, std::string* reason);
    // Uploads source and destination, renders into the destination texture and reads it back into
    // `destination`, whatever the render answered. Frees both textures.
    bool Render(IVideoEffect* effect, HostFrame& source, HostFrame& destination, RenderInfo& info);

    ~GPURenderer();

private:
    host::VideoHost* m_videoHost = nullptr;
    std::unique_ptr<host::GLContext> m_context;
    std::unique_ptr<host::VideoHostGL> m_hostGL;
};

// Loads the effect's preset by index or name; false when it has none of that name.
bool LoadPresetByName(IVideoEffect* effect, host::VideoHost& videoHost, const std::string& preset);
// INDEX=VALUE for the parameter's kind: a slider takes a float, a list an index, a colour #RRGGBB
// (or the raw 0x00BBGGRR word as a number), a check box 0 or 1. False with the reason otherwise.
bool SetParamFromText(IVideoEffect* effect, host::VideoHost& videoHost, const std::string& assignment,
                      std::string* reason);

// ---------------------------------------------------------------------------------------------
// The contact sheet

// A smaller copy no wider than maxWidth (each pixel the mean of the box it covers).
Picture Shrink(const Picture& picture, int maxWidth);
// Text in the built-in 5 x 7 font, each font pixel `scale` pixels square; returns the width drawn.
int DrawText(Picture& picture, int x, int y, const std::string& text, uint32_t colour, int scale = 1);
int TextWidth(const std::string& text, int scale = 1);

struct SheetCell {
    std::string label;
    Picture picture;  // empty: the render failed; the cell says so
};
// The cells in rows of `columns`, each under its label, on a light background.
Picture ComposeSheet(const std::vector<SheetCell>& cells, int columns, int cellWidth);

}  // namespace render
