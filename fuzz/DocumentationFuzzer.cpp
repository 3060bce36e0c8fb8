// Documentation links reach the app from anywhere; the documentation's index, pages
// and their HTML descriptions are decoded with the same care. The same bytes go to
// every decoder: none may crash, a link that parses must name a bridge without "/",
// and a description's markup must be well-formed, so a label never refuses it.

#include "Velmora/documentation/model/DocumentationHTML.h"
#include "Velmora/documentation/model/DocumentationInitialDisplay.h"
#include "Velmora/documentation/model/DocumentationPage.h"
#include "fuzz/FuzzSupport.h"

#include <glib.h>

using namespace velmora;

namespace {

bool wellFormed(const std::string& markup) {
    GMarkupParser parser{};
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), nullptr, nullptr);
    const std::string document = "<markup>" + markup + "</markup>";
    gboolean ok = g_markup_parse_context_parse(context, document.c_str(), gssize(document.size()), nullptr) &&
                  g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateHome();
    const std::string text(fuzz::asText(data, size));

    if (auto display = DocumentationInitialDisplayURLParser(text).parse()) {
        if (display->bridgeName.find('/') != std::string::npos) fuzz::invariantBroken("a bridge name kept a slash");
        initialDisplayMemberName(display->methodOrPropertyName);
    }
    try {
        auto entries = decodeDocumentationIndex(text);
        auto groups = DocumentationIndexParser::makeGroups(entries);
        removingDeprecatedEntries(groups);
        searchDocumentationIndex(text.substr(0, 8), true, entries);
    } catch (const DocumentationIndexParserError&) {
    }
    try {
        auto details = decodeDocumentationPage(text);
        for (const auto& entry : details) entry.removingDeprecatedDetails();
        findDocumentationDetails(details, 1);
    } catch (const DocumentationPageParserError&) {
    }
    if (auto markup = documentationMarkupFromHTML(text); markup && !wellFormed(*markup))
        fuzz::invariantBroken("description markup is not well-formed");
    return 0;
}
