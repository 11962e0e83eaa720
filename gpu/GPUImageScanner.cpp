/*
 * Derives each diagonal's first row and length from a running index that Reset rewinds.
 */
#include "gpu/GPUImageScanner.h"

#include <algorithm>

GPUImageDiagonalScanner::GPUImageDiagonalScanner(GPUHelper* helper, int width, int height)
    : m_pHelper(helper), m_nWidth(width), m_nHeight(height), m_nDiagonals(width + height - 1) {}

void GPUImageDiagonalScanner::Reset() { m_nCurrent = 0; }

bool GPUImageDiagonalScanner::Iterate() {
    if (m_nCurrent >= m_nDiagonals)
        return false;
    const int i = m_nCurrent;
    const int m = std::min(m_nWidth, m_nHeight);
    const int remaining = m_nWidth + m_nHeight - 1 - i;
    // Grows, holds at the shorter side, then shrinks: 4 x 3 gives 1, 2, 3, 3, 2, 1, with starts 2,
    // 1, 0, 0, 0, 0.
    const int length = i < m - 1 ? i + 1 : std::min(m, remaining);
    const int start = m < remaining ? std::max(m_nHeight - 1 - i, 0) : 0;
    const bool result = ProcessDiagonal(i, start, length);
    // Advances even when the pass failed, so the next call takes the following diagonal.
    ++m_nCurrent;
    return result;
}
