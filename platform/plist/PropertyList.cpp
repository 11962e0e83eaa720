#include "platform/plist/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/Files.h"

namespace platform::plist {

namespace {

uint64_t BigEndian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// A binary list's object table walked without recursion: true when no container nests deeper than
// `limit` and every reference and count lies inside the data. Each object is walked once, so shared
// objects cost nothing more and a list that refers to itself is refused.
bool BinaryDepthAtMost(const unsigned char* data, size_t size, int limit) {
    if (size < 8 + 32)
        return false;
    const unsigned char* trailer = data + size - 32;
    const size_t offsetSize = trailer[6], refSize = trailer[7];
    const uint64_t objects = BigEndian(trailer + 8, 8), top = BigEndian(trailer + 16, 8);
    const uint64_t table = BigEndian(trailer + 24, 8);
    const uint64_t end = size - 32;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objects == 0 || top >= objects ||
        table > end || objects > (end - table) / offsetSize)
        return false;
    auto offsetOf = [&](uint64_t object) { return BigEndian(data + table + object * offsetSize, offsetSize); };
    // The references a container holds, as [first, first + count) at refSize bytes each; none for
    // other objects.
    struct Refs {
        uint64_t first = 0, count = 0;
        bool ok = true;
    };
    auto refsOf = [&](uint64_t object) {
        Refs r;
        const uint64_t at = offsetOf(object);
        if (at >= table) {
            r.ok = false;
            return r;
        }
        const unsigned marker = data[at];
        const unsigned type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return r;
        uint64_t count = marker & 0xF, next = at + 1;
        if (count == 0xF) {
            if (next >= table || (data[next] >> 4) != 0x1 || (data[next] & 0xF) > 3) {
                r.ok = false;
                return r;
            }
            const size_t n = size_t{1} << (data[next] & 0xF);
            if (next + 1 + n > table) {
                r.ok = false;
                return r;
            }
            count = BigEndian(data + next + 1, n);
            next += 1 + n;
        }
        if (type == 0xD) {
            if (count > UINT64_MAX / 2) {
                r.ok = false;
                return r;
            }
            count *= 2;
        }
        if (count > (table - next) / refSize) {
            r.ok = false;
            return r;
        }
        r.first = next;
        r.count = count;
        return r;
    };

    // Depth counts containers: a leaf has height 0, a container 1 more than its tallest child.
    enum : unsigned char { kNew, kOpen, kDone };
    std::vector<unsigned char> state(objects, kNew);
    std::vector<int> height(objects, 0);
    struct Frame {
        uint64_t object;
        Refs refs;
        uint64_t next;
    };
    std::vector<Frame> stack;
    const Refs root = refsOf(top);
    if (!root.ok)
        return false;
    if (root.count == 0)
        return true;
    if (limit < 1)
        return false;
    state[top] = kOpen;
    stack.push_back({top, root, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.refs.count) {
            state[f.object] = kDone;
            const int h = height[f.object] + 1;
            height[f.object] = h;
            stack.pop_back();
            if (!stack.empty())
                height[stack.back().object] = std::max(height[stack.back().object], h);
            continue;
        }
        const uint64_t child = BigEndian(data + f.refs.first + f.next * refSize, refSize);
        ++f.next;
        if (child >= objects || state[child] == kOpen)
            return false;
        if (state[child] == kNew) {
            const Refs refs = refsOf(child);
            if (!refs.ok)
                return false;
            if (refs.count == 0) {
                state[child] = kDone;  // a leaf, or an empty container
                continue;
            }
            if (static_cast<int>(stack.size()) + 1 > limit)
                return false;
            state[child] = kOpen;
            stack.push_back({child, refs, 0});
            continue;
        }
        if (static_cast<int>(stack.size()) + height[child] > limit)
            return false;
        height[f.object] = std::max(height[f.object], height[child]);
    }
    return true;
}

// The text forms (XML, and the bracketed forms the reader also takes) scanned for their nesting.
bool TextDepthAtMost(const char* text, size_t size, int limit) {
    size_t i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    if (i < size && text[i] == '<')
        return files::XmlDepthAtMost(text, size, limit + 2);  // <plist> and the root add two
    int depth = 0;
    char quote = 0;
    for (; i < size; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{' || c == '[' || c == '(') {
            if (++depth > limit)
                return false;
        } else if ((c == '}' || c == ']' || c == ')') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

bool DepthAtMost(const void* data, size_t size, int limit) {
    if (!data)
        return false;
    if (size >= 6 && std::memcmp(data, "bplist", 6) == 0)
        return BinaryDepthAtMost(static_cast<const unsigned char*>(data), size, limit);
    return TextDepthAtMost(static_cast<const char*>(data), size, limit);
}

Dictionary::Dictionary() : m_node(plist_new_dict()) {}

Dictionary::~Dictionary() {
    if (m_node)
        plist_free(m_node);
}

Dictionary::Dictionary(const Dictionary& other) : m_node(plist_copy(other.m_node)) {}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) {
        Dictionary copy(other);
        std::swap(m_node, copy.m_node);
    }
    return *this;
}

// A moved-from dictionary is left empty rather than without a node, so it stays usable.
Dictionary::Dictionary(Dictionary&& other) noexcept : m_node(other.m_node) { other.m_node = plist_new_dict(); }

Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    std::swap(m_node, other.m_node);
    return *this;
}

std::optional<Dictionary> Dictionary::Parse(const void* data, size_t size) {
    if (!data || size == 0 || size > UINT32_MAX)
        return std::nullopt;
    // The reader recurses once per level: a list nested deeply enough would overflow the stack.
    if (!DepthAtMost(data, size, kMaxNesting))
        return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(static_cast<const char*>(data), static_cast<uint32_t>(size), &node);
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) != PLIST_DICT) {
        plist_free(node);
        return std::nullopt;
    }
    return Dictionary(node);
}

bool Dictionary::GetString(const char* key, std::string* value) const {
    if (!key)
        return false;
    plist_t item = plist_dict_get_item(m_node, key);
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return false;
    // Read in place with its stored length: a text holding a NUL byte (possible in a binary list)
    // makes the copying accessor abort the process.
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(item, &length);
    if (!text)
        return false;
    if (value)
        value->assign(text, static_cast<size_t>(length));
    return true;
}

bool Dictionary::Contains(const char* key) const { return key && plist_dict_get_item(m_node, key); }

size_t Dictionary::Count() const { return plist_dict_get_size(m_node); }

void Dictionary::SetString(const char* key, const char* value) {
    if (key && value)
        plist_dict_set_item(m_node, key, plist_new_string(value));
}

std::string Dictionary::ToXML() const {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(m_node, &xml, &length);
    std::string text(xml ? xml : "", xml ? length : 0);
    if (xml)
        plist_to_xml_free(xml);
    return text;
}

}  // namespace platform::plist
