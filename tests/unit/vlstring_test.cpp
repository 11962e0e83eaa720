/*
 * Checks the string class at its edges: ordering, embedded NUL bytes, searching, empty values,
 * appending to itself, number parsing and conversion from wide text. Two rules run through the
 * cases. Length is stored apart from the bytes, and maxLen serves both as the "not found" result
 * of a search and as a "no limit" length.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/VLString.h"

namespace {

VLString S(const char* text) { return VLString(text); }

TEST(VLString, OrderPutsLongerFirstThenBytewise) {
    // Length decides first, so "ab" comes before "z" and the empty string comes last. Bytes are
    // compared between strings of equal length, and equal strings are not less than each other, as
    // ordered containers require.
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"ab", "z", true},   {"z", "ab", false},  {"abc", "abd", true}, {"abd", "abc", false},
        {"abc", "abc", false}, {"", "a", false},  {"a", "", true},      {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.a) < S(c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

TEST(VLString, EmbeddedNulKeepsBytesButComparesAsStrncmp) {
    const char seven[7] = {'a', 'b', 'c', 0, 'x', 'y', 'z'};
    const char other[7] = {'a', 'b', 'c', 0, 'q', 'q', 'q'};
    VLString s(seven, 7), t(other, 7);
    EXPECT_EQ(s.Size(), 7u);
    EXPECT_EQ(s.Data()[4], 'x');
    EXPECT_TRUE(s.Equals(t));  // strncmp stops at the first NUL
    // The bytes up to the NUL agree, but the sizes are 7 and 3, and unequal sizes are enough to
    // differ.
    EXPECT_FALSE(s.Equals(S("abc")));
}

TEST(VLString, SearchAndSubstrings) {
    VLString s("Hello, World");
    // The "o" at index 4 is skipped when the search starts at 5, which finds the one at 8. An
    // empty needle is found at its start position inside the text, but not at 12, the end.
    struct Case {
        const char* needle;
        unsigned long start;
        unsigned long expected;
    } cases[] = {
        {"World", 0, 7}, {"o", 5, 8}, {"o", 9, VLString::maxLen}, {"", 3, 3}, {"", 12, VLString::maxLen},
        {"Hello, World!", 0, VLString::maxLen}, {"Hello", 100, VLString::maxLen},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.IndexOf(S(c.needle), c.start), c.expected) << c.needle << " from " << c.start;
    EXPECT_EQ(VLString().IndexOf(VLString(), 0), VLString::maxLen);
    EXPECT_EQ(s.IndexOfIgnoreCase(S("WORLD"), 0), 7u);
    EXPECT_EQ(s.IndexOf(S("WORLD"), 0), VLString::maxLen);

    // A count that runs past the end is cut to what is left, and a start at or beyond the end
    // gives an empty string.
    EXPECT_STREQ(s.Substr(7, 100).ConstData(), "World");
    EXPECT_STREQ(s.Substr(0, 5).ConstData(), "Hello");
    EXPECT_TRUE(s.Substr(12, 1).IsEmpty());
    EXPECT_TRUE(s.Substr(VLString::maxLen, VLString::maxLen).IsEmpty());
}

TEST(VLString, EmptyStringInvariants) {
    VLString empty, fromNull(static_cast<const char*>(nullptr)), zeroLength("abc", 0);
    // The three ways to build an empty string must look the same: Data gives null, while ConstData
    // gives a readable "".
    for (const VLString* s : {&empty, &fromNull, &zeroLength}) {
        EXPECT_EQ(s->Size(), 0u);
        EXPECT_EQ(s->Data(), nullptr);
        ASSERT_NE(s->ConstData(), nullptr);
        EXPECT_STREQ(s->ConstData(), "");
        EXPECT_TRUE(s->IsEmpty());
    }
    EXPECT_TRUE(empty.Equals(zeroLength));
}

TEST(VLString, AppendToItselfAndAssignToItself) {
    VLString s("ab");
    // Source and target are the same buffer here, so the old bytes must still be readable while
    // the string grows.
    s += s;
    EXPECT_STREQ(s.ConstData(), "abab");
    s.Append(s);
    EXPECT_STREQ(s.ConstData(), "abababab");
    VLString& alias = s;
    s = alias;
    EXPECT_STREQ(s.ConstData(), "abababab");
    s += "";
    EXPECT_EQ(s.Size(), 8u);
    EXPECT_STREQ((S("x") + "y" + S("z")).ConstData(), "xyz");
}

TEST(VLString, GetLongReadsLeadingNumberWithinRange) {
    struct Case {
        // The default -7 equals none of the numbers in the texts, so getting it back shows that
        // the fallback was taken.
        const char* text;
        int expected;
    } cases[] = {
        {"123abc", 123}, {"abc", -7}, {"", -7},  {"  42", 42}, {"-15", -15},
        {"99999999999", -7},  // out of int range: the default, not a wrapped value
        {"2147483647", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.text).GetLong(-7), c.expected) << c.text;
}

TEST(VLString, ToUpperIsAsciiOnlyAndHighBytesSurvive) {
    const char text[] = "abz\xE9\xFF-Q";
    VLString upper = S(text).ToUpper();
    EXPECT_STREQ(upper.ConstData(), "ABZ\xE9\xFF-Q");
    EXPECT_STREQ(VLString().FromDword(4294967295u).ConstData(), "4294967295");
}

TEST(VLString, WideTextConvertsToUtf8WhateverTheLocale) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = previous ? previous : "C";
    // The C locale is in force while both strings are built, so a conversion that relied on the
    // locale could not give the expected UTF-8 for the accented text.
    std::setlocale(LC_CTYPE, "C");
    VLString ascii(L"Easel", VLString::maxLen);
    VLString accented(L"caf\u00E9 \u20AC", VLString::maxLen);
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_STREQ(ascii.ConstData(), "Easel");
    EXPECT_STREQ(accented.ConstData(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_TRUE(VLString(static_cast<const wchar_t*>(nullptr), VLString::maxLen).IsEmpty());
    // A lone surrogate has no valid UTF-8 form. The whole result is empty, without even the valid
    // letter before it.
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_TRUE(VLUnicodeString(bad).ToUTF8().IsEmpty());
}

}  // namespace
