/*
 * Keeps byte text in a heap buffer that each object owns alone, and turns wide text into UTF-8.
 * The byte string's constructors and assignment go through Set, which replaces the buffer, while
 * Append builds a longer one itself. The buffer is null exactly when the length is 0, and the
 * comparisons and searches rely on that. Allocation does not throw: a failed one leaves an empty
 * string, or in Append the old text.
 */
#include "core/VLString.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <cctype>
#include <new>
#include <strings.h>

// Serves as two signals: as a length it means "up to the NUL", as a search result it means "not
// found".
const unsigned long VLString::maxLen = ~0UL;
const unsigned long VLUnicodeString::maxLen = ~0UL;

namespace {
const char kEmpty[1] = {0};
}

VLString::VLString(const char* text, unsigned long length) {
    if (text)
        Set(text, length == maxLen ? std::strlen(text) : length);
}

VLString::VLString(const wchar_t* text, unsigned long length) {
    if (!text)
        return;
    // Unlike byte text, wide text ends at its first NUL whatever the length says, because ToUTF8
    // stops there.
    VLUnicodeString wide(text, length);
    *this = wide.ToUTF8();
}

VLString::VLString(const VLString& other) { Set(other.m_pBuffer, other.m_nLength); }

VLString::~VLString() { delete[] m_pBuffer; }

// When the allocation fails the target ends up empty; it does not keep its old text.
VLString& VLString::operator=(const VLString& other) {
    if (this != &other)
        Set(other.m_pBuffer, other.m_nLength);
    return *this;
}

// Builds the new buffer before freeing the old one, so `text` may point into this string.
void VLString::Set(const char* text, unsigned long length) {
    char* buffer = nullptr;
    if (text && length != 0) {
        buffer = new (std::nothrow) char[length + 1];
        if (buffer) {
            std::memcpy(buffer, text, length);
            buffer[length] = 0;
        }
    }
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nLength = buffer ? length : 0;
}

// Gives callers an empty C string where Data() would give null.
const char* VLString::ConstData() const { return m_pBuffer ? m_pBuffer : kEmpty; }

bool VLString::Equals(const VLString& other) const {
    if (m_nLength != other.m_nLength)
        return false;
    return m_nLength == 0 || std::strncmp(m_pBuffer, other.m_pBuffer, m_nLength) == 0;
}

bool VLString::EqualsIgnoreCase(const VLString& other) const {
    if (m_nLength != other.m_nLength)
        return false;
    return m_nLength == 0 || strncasecmp(m_pBuffer, other.m_pBuffer, m_nLength) == 0;
}

// "abc" comes before "zz" because it is longer; "ab" comes before "zz" by its bytes. Two empty
// strings give false, as a strict order needs, without handing null buffers to strncmp.
bool VLString::operator<(const VLString& other) const {
    if (other.m_nLength < m_nLength)
        return true;
    if (other.m_nLength == m_nLength && m_nLength != 0)
        return std::strncmp(m_pBuffer, other.m_pBuffer, m_nLength) < 0;
    return false;
}

VLString VLString::Substr(unsigned long position, unsigned long length) const {
    if (position >= m_nLength)
        return VLString();
    // Comparing with the rest, instead of adding position and length, cannot overflow, so maxLen
    // means "to the end": position 2 of "abcde" then gives "cde".
    unsigned long rest = m_nLength - position;
    return VLString(m_pBuffer + position, length < rest ? length : rest);
}

// The result counts from the beginning of the string, not from start: "cd" in "abcde" is at 2 for
// a start of 0, 1 or 2. An empty text is found at start itself, unless start is at or past the
// end.
template <class Eq>
unsigned long VLString::Find(const VLString& text, unsigned long start, Eq equal) const {
    if (m_nLength < text.m_nLength || start >= m_nLength)
        return maxLen;
    for (unsigned long p = start; p + text.m_nLength <= m_nLength; ++p) {
        if (text.m_nLength == 0 || equal(m_pBuffer + p, text.m_pBuffer, text.m_nLength))
            return p;
    }
    return maxLen;
}

unsigned long VLString::IndexOf(const VLString& text, unsigned long start) const {
    return Find(text, start, [](const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0; });
}

unsigned long VLString::IndexOfIgnoreCase(const VLString& text, unsigned long start) const {
    return Find(text, start, [](const char* a, const char* b, size_t n) { return strncasecmp(a, b, n) == 0; });
}

void VLString::Append(const VLString& other) {
    if (other.m_nLength == 0)
        return;
    unsigned long length = m_nLength + other.m_nLength;
    char* buffer = new (std::nothrow) char[length + 1];
    if (!buffer)
        return;  // unchanged
    if (m_nLength)
        std::memcpy(buffer, m_pBuffer, m_nLength);
    std::memcpy(buffer + m_nLength, other.m_pBuffer, other.m_nLength);  // other may be *this: still intact
    buffer[length] = 0;
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nLength = length;
}

VLString& VLString::operator+=(const VLString& other) {
    Append(other);
    return *this;
}

VLString& VLString::operator+=(const char* text) {
    Append(VLString(text, maxLen));
    return *this;
}

VLString VLString::operator+(const VLString& other) const {
    VLString result(*this);
    result.Append(other);
    return result;
}

VLString VLString::operator+(const char* text) const { return *this + VLString(text, maxLen); }

VLString VLString::ToUpper() const {
    VLString result(*this);
    // toupper is undefined for negative values, which bytes from 0x80 up are where char is signed;
    // hence the cast.
    for (unsigned long i = 0; i < result.m_nLength; ++i)
        result.m_pBuffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(result.m_pBuffer[i])));
    return result;
}

// Leading blanks and a sign are accepted and text after the digits is ignored: "12px" gives 12,
// "px" the default.
int VLString::GetLong(int defaultValue) const {
    if (m_nLength == 0)
        return defaultValue;
    // strtol sets errno only on failure, so an old ERANGE would make a good number look out of
    // range.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(m_pBuffer, &end, 10);
    // Where long has 64 bits, 3000000000 passes strtol and is stopped by the int limits.
    if (end == m_pBuffer || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

VLString& VLString::FromDword(unsigned value) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%u", value);
    Set(text, n > 0 ? static_cast<unsigned long>(n) : 0);
    return *this;
}

// ---------------------------------------------------------------------------------------------

VLUnicodeString::VLUnicodeString(const wchar_t* text, unsigned long length) {
    if (!text)
        return;
    if (length == maxLen)
        length = std::wcslen(text);
    if (length == 0)
        return;
    m_pBuffer = new (std::nothrow) wchar_t[length + 1];
    if (!m_pBuffer)
        return;
    std::wmemcpy(m_pBuffer, text, length);
    m_pBuffer[length] = 0;
    m_nLength = length;
}

VLUnicodeString::~VLUnicodeString() { delete[] m_pBuffer; }

// UTF-8 whatever the process locale: the conversion is done here rather than by wcstombs, whose
// result would change with the host application's LC_CTYPE. The whole text is converted (a byte
// limit of one per character would cut every non-ASCII text short); a value that is not a code
// point gives an empty result, as a failed conversion always has.
VLString VLUnicodeString::ToUTF8() const {
    if (m_nLength == 0)
        return VLString();
    unsigned long capacity = 4 * m_nLength;
    char* out = new (std::nothrow) char[capacity + 1];
    if (!out)
        return VLString();
    unsigned long n = 0;
    bool failed = false;
    for (unsigned long i = 0; i < m_nLength && !failed; ++i) {
        uint32_t c = static_cast<uint32_t>(m_pBuffer[i]);
        if (c == 0)
            break;
        unsigned char bytes[4];
        int count;
        if (c < 0x80) {
            bytes[0] = static_cast<unsigned char>(c);
            count = 1;
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
            bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            count = 2;
        } else if (c < 0x10000) {
            // Surrogate halves are not characters and have no UTF-8 form; one of them makes the
            // whole conversion fail, even when the pair is complete.
            if (c >= 0xD800 && c <= 0xDFFF) {
                failed = true;
                break;
            }
            bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            count = 3;
        } else if (c < 0x110000) {
            // U+1F600 becomes F0 9F 98 80.
            bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            count = 4;
        } else {
            failed = true;
            break;
        }
        if (n + count > capacity) {
            failed = true;
            break;
        }
        std::memcpy(out + n, bytes, count);
        n += count;
    }
    VLString result;
    // A failure drops the characters already converted as well. The length goes along because out
    // has no closing NUL.
    if (!failed)
        result = VLString(out, n);
    delete[] out;
    return result;
}
