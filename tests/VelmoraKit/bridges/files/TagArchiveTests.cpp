// The tag list's keyed archive: what we write reads back, and bytes anyone could put
// in the attribute are refused cleanly (no crash, no endless walk).

#include "VelmoraKit/bridges/files/TagArchive.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <functional>

using namespace velmora;

namespace {

// Takes ownership of root and frees it, so callers must not touch the tree afterwards. The buffer
// plist_to_bin allocates is copied into the vector before both it and the tree are released.
std::vector<uint8_t> binary(plist_t root) {
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &raw, &length);
    std::vector<uint8_t> bytes(raw, raw + length);
    free(raw);
    plist_free(root);
    return bytes;
}

// Only $classname is filled in. The mutable-types test decodes successfully with such entries, so
// the decoder has to manage with the name alone.
plist_t classNamed(const char* name) {
    plist_t cls = plist_new_dict();
    plist_dict_set_item(cls, "$classname", plist_new_string(name));
    return cls;
}

// An archive whose $objects the caller fills; root points at object 1.
std::vector<uint8_t> archive(const std::function<void(plist_t objects)>& fill, uint64_t rootIndex = 1) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(rootIndex));
    plist_dict_set_item(root, "$top", top);
    plist_t objects = plist_new_array();
    // Occupies index 0, so the first object fill appends gets index 1, which is what the default
    // rootIndex refers to.
    plist_array_append_item(objects, plist_new_string("$null"));
    fill(objects);
    // root now owns objects along with everything fill appended, so the single free inside
    // binary() releases the whole tree.
    plist_dict_set_item(root, "$objects", objects);
    return binary(root);
}

// references and classIndex are positions in $objects, not values: {2, 3} with class 4 means the
// strings sit at 2 and 3 and the class entry at 4. Neither is checked, which lets the refusal
// cases pass bad indexes.
plist_t arrayObject(std::vector<uint64_t> references, uint64_t classIndex) {
    plist_t array = plist_new_dict();
    plist_t list = plist_new_array();
    for (auto r : references) plist_array_append_item(list, plist_new_uid(r));
    plist_dict_set_item(array, "NS.objects", list);
    plist_dict_set_item(array, "$class", plist_new_uid(classIndex));
    return array;
}

TEST(TagArchive, RoundTripsListsInOrder) {
    // "B" before "A" would expose any sorting, and the last list also covers multi-byte UTF-8 and
    // a space.
    const std::vector<std::vector<std::string>> lists = {{}, {"Red"}, {"B", "A", "grün", "🙂", "with space"}};
    for (const auto& tags : lists) {
        auto bytes = tagarchive::encode(tags);
        // Must be an ASSERT: it leaves the test before begin() + 8 could run past the end of a
        // short result.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
        EXPECT_EQ(tagarchive::decode(bytes), tags);
    }
}

TEST(TagArchive, ReadsMutableStringsAndMutableArrays) {
    auto bytes = archive([](plist_t objects) {
        // The trailing numbers are $objects indexes, so the append order matters. Root 1 lists 2,
        // a bare string, and 3, a dictionary holding its text under NS.string with its class at 5.
        plist_array_append_item(objects, arrayObject({2, 3}, 4));  // 1
        plist_array_append_item(objects, plist_new_string("plain"));  // 2
        plist_t boxed = plist_new_dict();  // 3
        plist_dict_set_item(boxed, "NS.string", plist_new_string("boxed"));
        plist_dict_set_item(boxed, "$class", plist_new_uid(5));
        plist_array_append_item(objects, boxed);
        plist_array_append_item(objects, classNamed("NSMutableArray"));  // 4
        plist_array_append_item(objects, classNamed("NSMutableString"));  // 5
    });
    EXPECT_EQ(tagarchive::decode(bytes), (std::vector<std::string>{"plain", "boxed"}));
}

TEST(TagArchive, RefusesWhatIsNotAnArchivedArrayOfStrings) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<Case> cases = {
        {"empty", {}},
        {"text", text("Red\nBlue")},
        {"truncated archive", [] {
             auto b = tagarchive::encode({"A", "B"});
             // Cutting the end off also removes the trailer, which a binary plist reader needs to
             // locate the objects.
             b.resize(b.size() / 2);
             return b;
         }()},
        {"plain array, not archived", [] {
             plist_t array = plist_new_array();
             plist_array_append_item(array, plist_new_string("A"));
             return binary(array);
         }()},
        {"reference past the objects", archive([](plist_t o) {
             // Index 2 is valid, but the objects end at 3, so 99 points nowhere. The whole list
             // must be refused, not shortened to "A".
             plist_array_append_item(o, arrayObject({2, 99}, 3));
             plist_array_append_item(o, plist_new_string("A"));
             plist_array_append_item(o, classNamed("NSArray"));
         })},
        {"root past the objects", archive([](plist_t o) { plist_array_append_item(o, plist_new_string("A")); }, 1u << 30)},
        {"array holding itself", archive([](plist_t o) {
             // Object 1 lists itself twice, so a decoder that simply followed references would
             // double its work at each level. The class entry is a proper NSArray, leaving the
             // cycle as the only reason to refuse.
             plist_array_append_item(o, arrayObject({1, 1}, 2));
             plist_array_append_item(o, classNamed("NSArray"));
         })},
        {"class reference to itself", archive([](plist_t o) { plist_array_append_item(o, arrayObject({}, 1)); })},
        {"a number among the strings", archive([](plist_t o) {
             plist_array_append_item(o, arrayObject({2, 3}, 4));
             plist_array_append_item(o, plist_new_string("A"));
             plist_array_append_item(o, plist_new_uint(7));
             plist_array_append_item(o, classNamed("NSArray"));
         })},
        {"a dictionary, not an array", archive([](plist_t o) {
             // NS.objects is present and empty, so only the class name gives a reason to refuse.
             plist_array_append_item(o, arrayObject({}, 2));
             plist_array_append_item(o, classNamed("NSDictionary"));
         })},
        // A binary plist whose only object is an array containing itself: the parser
        // must stop instead of following it for ever.
        {"self-referencing binary plist", [] {
             std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA1, 0x00, 0x08};
             const uint8_t trailer[32] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10};
             // The trailer has to be the last 32 bytes, because readers find it by counting back
             // from the end.
             b.insert(b.end(), trailer, trailer + 32);
             return b;
         }()},
    };
    // nullopt means refused and differs from an empty vector, which is the valid result for an
    // archived empty list. EXPECT lets the remaining cases run after a failure, and the name tells
    // which one failed.
    for (const auto& c : cases) EXPECT_EQ(tagarchive::decode(c.bytes), std::nullopt) << c.name;
}

}  // namespace
