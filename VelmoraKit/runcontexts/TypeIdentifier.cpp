/*
 * Tells whether one type identifier equals or descends from another by walking a fixed
 * child-to-parent table upwards.
 */
#include "VelmoraKit/runcontexts/TypeIdentifier.h"

#include <map>

namespace velmora::TypeIdentifier {
namespace {

// Each identifier's parents; only the relations the system relies on.
const std::multimap<std::string, std::string>& parents() {
    // A multimap, since a type may have several parents: public.image sits under both public.data
    // and public.content. An identifier without a row conforms only to itself.
    static const std::multimap<std::string, std::string> table = {
        {"public.text", "public.data"},
        {"public.text", "public.content"},
        {"public.plain-text", "public.text"},
        {"public.utf8-plain-text", "public.plain-text"},
        {"public.utf16-plain-text", "public.plain-text"},
        {"public.json", "public.text"},
        {"public.html", "public.text"},
        {"public.xml", "public.text"},
        {"public.source-code", "public.plain-text"},
        {"com.netscape.javascript-source", "public.source-code"},
        {"public.image", "public.data"},
        {"public.image", "public.content"},
        {"public.png", "public.image"},
        {"public.jpeg", "public.image"},
        {"public.heic", "public.image"},
        {"public.tiff", "public.image"},
        {"com.compuserve.gif", "public.image"},
        {"public.url", "public.data"},
        {"public.file-url", "public.url"},
        {"com.adobe.pdf", "public.data"},
        {"com.adobe.pdf", "public.content"},
    };
    return table;
}

// Searches the parents depth first. From com.netscape.javascript-source to public.data it passes
// public.source-code, public.plain-text and public.text, and matches at depth 4.
bool conformsAtDepth(const std::string& type, const std::string& parent, int depth) {
    if (type == parent) return true;
    // The table has no cycle; the limit keeps the recursion finite should a new row create one.
    if (depth > 16) return false;
    auto [begin, end] = parents().equal_range(type);
    for (auto it = begin; it != end; ++it)
        if (conformsAtDepth(it->second, parent, depth + 1)) return true;
    return false;
}

}  // namespace

bool conforms(const std::string& type, const std::string& parent) {
    // Without this check two empty strings would compare equal and count as conforming.
    if (type.empty() || parent.empty()) return false;
    return conformsAtDepth(type, parent, 0);
}

}  // namespace velmora::TypeIdentifier
