// "Mosaic": a jittered grid of tiles laid over the picture in staggered rows like a brick wall, each
// tile one flat colour taken from the source along a line inside it; the joints either vanish or
// stay as soft dark lines.
#pragma once

#include <cstdint>

#include "effects/EffectBase.h"

class CStainedGlass final : public CEffect<CStainedGlass> {
public:
    EASEL_EFFECT_DECLARATIONS(3, 5);

    // The parameters as both paths read them: tile size z (0.02 to 1), jitter measure j (0 to 0.68).
    struct Settings {
        float z;
        float j;
        bool borders;
    };
    static Settings ReadSettings(IVideoHost* host);

    // The processor's tile grid over a W x H frame: cols x rows tiles of tw x th, jitter ranges Cx,
    // Cy. An aspect that is not finite or not above 0 reads as 1; cols stays within 1..W/2 and rows
    // within 1..H/3, so any frame gets a grid and nothing divides by zero.
    struct Grid {
        float w0;
        int cols;
        float tw;
        int rows;
        float th;
        int cx, cy;
    };
    static Grid ProcessorGrid(int width, int height, float z, float jx, float jy, double aspect);

    // The GPU's grid: rows from tw (not 1.7 tw), hc x hr cells of brick rows, and the programs'
    // uniforms. cols and rows are at least 2, so hc >= 1 and hr >= 2.
    struct GPUGrid {
        float w0;
        int cols;
        float tw;
        int rows;
        float th;
        int jx, jy;
        int hc, hr;
        int count;  // points drawn: (hc + 1) x hr - hr / 2
        float cellX, cellY;    // "vCellSize"
        float rangeX, rangeY;  // "vRange"
        float seed;            // "fSeed"
    };
    static GPUGrid GPUGridFor(int width, int height, float z, float j, double aspect);

    // The seed of one tile's fill: colour 0x00BBGGRR and where it starts.
    struct FillPoint {
        uint32_t colour;
        int32_t x, y;
    };

    // Tiles from src into dst (8-bit BGRA, dst filled with kUnreached beforehand). False when a
    // buffer cannot be had.
    static bool AddFacets(CFrame& src, CFrame& dst, float z, float jx, float jy, bool hardLines, bool borders,
                          float aspect, MemoryAllocator* allocator);

    // The picture the tiles are painted on: white with alpha 254, which nothing else writes, so a
    // pixel no fill reached is known afterwards.
    static constexpr unsigned kUnreached = 0xFEFFFFFF;

    // The line operations, on 8-bit BGRA frames.
    static void DrawLine(CFrame& frame, int x0, int y0, int x1, int y1, uint32_t colour);
    static bool DrawPixel(CFrame& frame, int x, int y, double intensity);
    static void Drawwuline(CFrame& frame, double x0, double y0, double x1, double y1);
    static uint32_t GetAverageLineColor8u(const CFrame& frame, int x0, int y0, int x1, int y1);
    // One fill per seed, comparing and writing all four bytes (tiles get alpha 255); `buffer` is a
    // work buffer of ippiFloodFillGetSize for the frame.
    static bool FloodFillBGRA8(CFrame& frame, const FillPoint* seeds, int count, unsigned char* buffer);
    // Each region still at kUnreached takes the mean colour of src over its pixels.
    static bool FillUnreached(const CFrame& src, CFrame& frame, unsigned char* buffer);
    static void RemoveBordersBGRA8(CFrame& frame);
};
