// Walks the diagonals of a picture one at a time and hands each to a pass of a subclass.
//
// The diagonals run from the bottom-left corner to the top-right one: diagonal i holds the texels
// with x - y = i - (height - 1), from its first row `start` down for `length` texels.
#pragma once

#include "gpu/GPUHelper.h"

class GPUImageScanner {};

class GPUImageDiagonalScanner : public GPUImageScanner {
public:
    GPUImageDiagonalScanner(GPUHelper* helper, int width, int height);

    // Back to the first diagonal.
    virtual void Reset();
    // Hands the current diagonal to ProcessDiagonal and moves to the next; false once all were
    // handed out, else what ProcessDiagonal answered.
    virtual bool Iterate();
    virtual bool ProcessDiagonal(int index, int start, int length) = 0;

    int DiagonalsNumber() const { return m_nWidth + m_nHeight - 1; }
    int MaxDiagonalLength() const { return m_nHeight; }

protected:
    // Scanners are the local objects of a render, never deleted through this class.
    ~GPUImageDiagonalScanner() = default;

    GPUHelper* m_pHelper;
    int m_nWidth;
    int m_nHeight;
    int m_nCurrent = 0;
    int m_nDiagonals;
};
