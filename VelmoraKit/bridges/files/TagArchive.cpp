/*
 * Converts between a list of strings and a keyed archive by way of a libplist tree. The archive is
 * flat: objects sit in the "$objects" array and refer to each other by UID, a position in that
 * array. Encoding lays out those positions by hand and serialises the tree; decoding parses the
 * bytes, then goes from "$top" to the array object to its elements, with each reference passing
 * through one bounds-checked lookup. In both directions a single owner holds the root, and the
 * other nodes are borrowed from it or handed over to it.
 */
#include "VelmoraKit/bridges/files/TagArchive.h"

#include <plist/plist.h>

#include <memory>

namespace velmora::tagarchive {

namespace {

// Freeing a node frees its children too, so only a root belongs in a PlistPtr, never a node
// fetched from a dictionary or array.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct CharFree {
    void operator()(char* text) const { free(text); }
};

// Tag lists are small; anything far larger is not ours.
constexpr size_t kMaximumArchiveBytes = 1 << 20;

// The returned node has no owner until the caller attaches it to a tree. "$classes" runs from the
// class itself up to its ancestor, so "NSArray" gives NSArray, NSObject.
plist_t makeClass(const char* name) {
    plist_t cls = plist_new_dict();
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(name));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(cls, "$classes", classes);
    plist_dict_set_item(cls, "$classname", plist_new_string(name));
    return cls;
}

std::optional<std::string> stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    std::unique_ptr<char, CharFree> text(raw);
    if (!text) return std::nullopt;
    return std::string(text.get());
}

// The object a UID names in $objects; null when the node is no UID or out of range.
plist_t resolve(plist_t objects, plist_t reference) {
    if (!reference || plist_get_node_type(reference) != PLIST_UID) return nullptr;
    uint64_t index = 0;
    plist_get_uid_val(reference, &index);
    // Compared in 64 bits before the narrowing below: an index of 4294967297 would otherwise turn
    // into 1 and name a real object.
    if (index >= plist_array_get_size(objects)) return nullptr;
    return plist_array_get_item(objects, uint32_t(index));
}

// The class name of an archived object, through its "$class" reference.
std::optional<std::string> className(plist_t objects, plist_t object) {
    // The object must already be known to be a dictionary; both callers check that first. A
    // missing "$class" comes back null and resolves to nothing.
    plist_t cls = resolve(objects, plist_dict_get_item(object, "$class"));
    if (!cls || plist_get_node_type(cls) != PLIST_DICT) return std::nullopt;
    return stringValue(plist_dict_get_item(cls, "$classname"));
}

// One element: a string object, or an archived (mutable) string holding its text
// inline. Nothing is followed past that, so no reference cycle can be walked.
std::optional<std::string> elementString(plist_t objects, plist_t element) {
    if (!element) return std::nullopt;
    if (plist_get_node_type(element) == PLIST_STRING) return stringValue(element);
    if (plist_get_node_type(element) != PLIST_DICT) return std::nullopt;
    auto name = className(objects, element);
    // A missing class name is an empty optional, which differs from both names and so is refused
    // here as well.
    if (name != "NSString" && name != "NSMutableString") return std::nullopt;
    return stringValue(plist_dict_get_item(element, "NS.string"));
}

}  // namespace

std::vector<uint8_t> encode(const std::vector<std::string>& tags) {
    PlistPtr root(plist_new_dict());
    plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
    plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root.get(), "$top", top);

    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t array = plist_new_dict();
    plist_t references = plist_new_array();
    // Position 0 holds "$null", 1 the array, and the tags start at 2, with the class right after
    // them. Two tags take 2 and 3 and the class 4; with no tags the class is at 2. The appends
    // below must keep this order.
    const uint64_t classIndex = 2 + tags.size();
    for (size_t i = 0; i < tags.size(); ++i) plist_array_append_item(references, plist_new_uid(2 + i));
    plist_dict_set_item(array, "NS.objects", references);
    plist_dict_set_item(array, "$class", plist_new_uid(classIndex));
    plist_array_append_item(objects, array);
    for (const auto& tag : tags) plist_array_append_item(objects, plist_new_string(tag.c_str()));
    plist_array_append_item(objects, makeClass("NSArray"));
    plist_dict_set_item(root.get(), "$objects", objects);

    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &raw, &length);
    std::unique_ptr<char, CharFree> bytes(raw);
    // A failed serialisation gives an empty result, which decode() refuses as too short.
    if (!bytes) return {};
    return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

std::optional<std::vector<std::string>> decode(const std::vector<uint8_t>& bytes) {
    // The lower bound covers the six bytes read next; the upper one also lets the size fit the
    // uint32_t cast below.
    if (bytes.size() < 8 || bytes.size() > kMaximumArchiveBytes) return std::nullopt;
    if (std::string(bytes.begin(), bytes.begin() + 6) != "bplist") return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &parsed);
    // Owned before any check, so each early return frees the tree. The nodes fetched below are
    // valid only while this lives; the returned strings are copies.
    PlistPtr root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    if (stringValue(plist_dict_get_item(root.get(), "$archiver")) != "NSKeyedArchiver") return std::nullopt;
    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    plist_t top = plist_dict_get_item(root.get(), "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return std::nullopt;

    plist_t array = resolve(objects, plist_dict_get_item(top, "root"));
    if (!array || plist_get_node_type(array) != PLIST_DICT) return std::nullopt;
    auto name = className(objects, array);
    if (name != "NSArray" && name != "NSMutableArray") return std::nullopt;
    plist_t references = plist_dict_get_item(array, "NS.objects");
    if (!references || plist_get_node_type(references) != PLIST_ARRAY) return std::nullopt;

    std::vector<std::string> tags;
    const uint32_t count = plist_array_get_size(references);
    tags.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto tag = elementString(objects, resolve(objects, plist_array_get_item(references, i)));
        // One bad element refuses the whole list rather than shortening it. An empty array still
        // gives an empty list, not none.
        if (!tag) return std::nullopt;
        tags.push_back(std::move(*tag));
    }
    return tags;
}

}  // namespace velmora::tagarchive
