// The library's byte string: a length and a heap buffer that always ends with a NUL byte.
//
// Maps keyed by VLString order longer strings first, then bytewise (operator<). Comparisons go
// through strncmp over the length, so two strings that differ only after an embedded NUL compare
// equal; stored files and callers rely on that.
#pragma once

#include <cstddef>
#include <cwchar>

class VLString {
public:
    static const unsigned long maxLen;

    VLString() = default;
    VLString(const char* text, unsigned long length = maxLen);
    VLString(char* text, unsigned long length = maxLen) : VLString(static_cast<const char*>(text), length) {}
    VLString(const wchar_t* text, unsigned long length);
    VLString(const VLString& other);
    virtual ~VLString();

    VLString& operator=(const VLString& other);

    unsigned long Size() const { return m_nLength; }
    bool IsSet() const { return m_nLength != 0; }
    bool IsEmpty() const { return m_nLength == 0; }
    char* Data() { return m_pBuffer; }
    const char* Data() const { return m_pBuffer; }
    const char* ConstData() const;

    bool Equals(const VLString& other) const;
    bool operator==(const VLString& other) const { return Equals(other); }
    bool EqualsIgnoreCase(const VLString& other) const;
    bool operator<(const VLString& other) const;

    VLString Substr(unsigned long position, unsigned long length) const;
    unsigned long IndexOf(const VLString& text, unsigned long start = 0) const;
    unsigned long IndexOfIgnoreCase(const VLString& text, unsigned long start = 0) const;

    void Append(const VLString& other);
    VLString& operator+=(const VLString& other);
    VLString& operator+=(const char* text);
    VLString operator+(const VLString& other) const;
    VLString operator+(const char* text) const;

    VLString ToUpper() const;
    int GetLong(int defaultValue) const;
    VLString& FromDword(unsigned value);

private:
    void Set(const char* text, unsigned long length);
    template <class Eq>
    unsigned long Find(const VLString& text, unsigned long start, Eq equal) const;

    unsigned long m_nLength = 0;
    char* m_pBuffer = nullptr;
};

class VLUnicodeString {
public:
    static const unsigned long maxLen;

    VLUnicodeString(const wchar_t* text, unsigned long length = maxLen);
    virtual ~VLUnicodeString();
    VLUnicodeString(const VLUnicodeString&) = delete;
    VLUnicodeString& operator=(const VLUnicodeString&) = delete;

    unsigned long Size() const { return m_nLength; }
    VLString ToUTF8() const;

private:
    unsigned long m_nLength = 0;
    wchar_t* m_pBuffer = nullptr;
};
