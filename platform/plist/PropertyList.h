// Property lists: a dictionary read from XML or binary data, changed, and written as XML. Values of
// every kind survive a read and a write; only text values can be read or set one by one, which is
// all the preference files need.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform::plist {

// Lists nested deeper than this are refused as unreadable: far beyond any list the library writes
// or reads, and well inside what the recursive reader can take.
constexpr int kMaxNesting = 64;

// True when no array or dictionary of the list (binary, XML or the bracketed text forms) nests
// deeper than `limit`; a binary list whose tables point outside the data is refused too.
bool DepthAtMost(const void* data, size_t size, int limit);

class Dictionary {
public:
    Dictionary();  // empty
    ~Dictionary();
    Dictionary(const Dictionary& other);  // a deep copy
    Dictionary& operator=(const Dictionary& other);
    Dictionary(Dictionary&& other) noexcept;
    Dictionary& operator=(Dictionary&& other) noexcept;

    // A property list in XML or binary form whose root is a dictionary; nothing for anything else.
    static std::optional<Dictionary> Parse(const void* data, size_t size);

    // The text value of `key`; false when the key is missing or its value is not text.
    bool GetString(const char* key, std::string* value) const;
    bool Contains(const char* key) const;
    size_t Count() const;

    // Sets `key` to a text value, replacing whatever value it had.
    void SetString(const char* key, const char* value);

    // The XML form: UTF-8, with the standard header and document type.
    std::string ToXML() const;

private:
    explicit Dictionary(void* node) : m_node(node) {}
    void* m_node;  // the root node, always a dictionary
};

}  // namespace platform::plist
