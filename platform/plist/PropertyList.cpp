#include "platform/plist/PropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace platform::plist {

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
