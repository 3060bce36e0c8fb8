#include "VelmoraKit/bridges/xml/XMLParserBridge.h"
#include "VelmoraKit/bridges/StrictText.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/RunScope.h"

// The library is built with DTD support (entities); its header declares the
// entity-expansion limits only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace velmora {

VELMORA_INSTALL_BRIDGE(XMLParserBridge)

void XMLParserBridge::declare(ClassBuilder<XMLParserBridge>& c) {
    c.constructor<&XMLParserBridge::make>()
        .property<&XMLParserBridge::getDidStartDocument, &XMLParserBridge::setDidStartDocument>("didStartDocument")
        .property<&XMLParserBridge::getDidEndDocument, &XMLParserBridge::setDidEndDocument>("didEndDocument")
        .property<&XMLParserBridge::getDidStartElement, &XMLParserBridge::setDidStartElement>("didStartElement")
        .property<&XMLParserBridge::getDidEndElement, &XMLParserBridge::setDidEndElement>("didEndElement")
        .property<&XMLParserBridge::getFoundCharacters, &XMLParserBridge::setFoundCharacters>("foundCharacters")
        .property<&XMLParserBridge::getParseErrorOccurred, &XMLParserBridge::setParseErrorOccurred>("parseErrorOccurred")
        .property<&XMLParserBridge::string, &XMLParserBridge::setString>("string")
        .method<&XMLParserBridge::parse>("parse");
}

namespace {

// The callbacks of every parser of a run, by parser: the run's scope owns them, so
// they go when the run is cleaned up at the latest.
struct XMLParserCallbacks {
    std::map<uint64_t, std::array<JSValueRef, XMLParserBridge::count>> byParser;
    void runDidEnd() { byParser.clear(); }
};

std::shared_ptr<XMLParserCallbacks> callbacksOfRun() {
    JSCContext* ctx = jsc_context_get_current();
    auto scope = ctx ? RunScope::of(ctx) : nullptr;
    return scope ? scope->state<XMLParserCallbacks>() : nullptr;
}

uint64_t nextParserId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}


JSValueRef stringFrom(JSCContext* ctx, const XML_Char* text, size_t length) {
    GBytes* bytes = g_bytes_new_static(text, length);
    JSValueRef value = js::adopt(jsc_value_new_string_from_bytes(ctx, bytes));
    g_bytes_unref(bytes);
    return value;
}

// One parse: expat's events become calls of the script's callbacks.
class ParseRun {
public:
    ParseRun(JSCContext* ctx, uint64_t parserId) : ctx_(ctx), parserId_(parserId), callbacks_(callbacksOfRun()) {}

    bool run(const std::string& text) {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                                              &XML_ParserFree);
        if (!parser) return false;
        XML_Parser p = parser.get();
        XML_SetUserData(p, this);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        // Expansion past 100 times the input, once 1 MB came out of entities, is a bomb.
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1 << 20);
        XML_SetElementHandler(p, &ParseRun::onStart, &ParseRun::onEnd);
        XML_SetCharacterDataHandler(p, &ParseRun::onCharacters);
        XML_SetCdataSectionHandler(p, &ParseRun::onCdataStart, &ParseRun::onCdataEnd);

        if (!text.empty()) call(XMLParserBridge::didStartDocument, {});
        // In pieces, so a length past what one call takes still parses.
        constexpr size_t chunk = size_t(1) << 30;
        size_t offset = 0;
        XML_Status status = XML_STATUS_OK;
        do {
            const size_t length = std::min(chunk, text.size() - offset);
            const bool last = offset + length == text.size();
            status = XML_Parse(p, text.data() + offset, int(length), last);
            offset += length;
        } while (status == XML_STATUS_OK && offset < text.size());
        if (status != XML_STATUS_OK) {
            flushCharacters();
            const std::string message = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " (line " +
                                        std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                                        std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ")";
            call(XMLParserBridge::parseErrorOccurred, {js::string(ctx_, message)});
            return false;
        }
        flushCharacters();
        call(XMLParserBridge::didEndDocument, {});
        return true;
    }

private:
    static ParseRun& of(void* data) { return *static_cast<ParseRun*>(data); }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = of(data);
        self.flushCharacters();
        if (!self.has(XMLParserBridge::didStartElement)) return;
        JSValueRef object = js::adopt(jsc_value_new_object(self.ctx_, nullptr, nullptr));
        for (const XML_Char** a = attributes; a && a[0]; a += 2) {
            JSValueRef value = stringFrom(self.ctx_, a[1], strlen(a[1]));
            jsc_value_object_set_property(object.get(), a[0], value.get());
        }
        self.call(XMLParserBridge::didStartElement, {stringFrom(self.ctx_, name, strlen(name)), object});
    }

    static void onEnd(void* data, const XML_Char* name) {
        auto& self = of(data);
        self.flushCharacters();
        if (!self.has(XMLParserBridge::didEndElement)) return;
        self.call(XMLParserBridge::didEndElement, {stringFrom(self.ctx_, name, strlen(name))});
    }

    // Character data arrives in pieces (each line, each entity); the run of one text
    // node is handed over in one call where expat allows.
    static void onCharacters(void* data, const XML_Char* text, int length) {
        auto& self = of(data);
        if (self.inCdata_) return;  // CDATA sections reach no callback
        self.characters_.append(text, size_t(length));
    }
    static void onCdataStart(void* data) {
        auto& self = of(data);
        self.flushCharacters();
        self.inCdata_ = true;
    }
    static void onCdataEnd(void* data) { of(data).inCdata_ = false; }

    void flushCharacters() {
        if (characters_.empty()) return;
        std::string text;
        text.swap(characters_);
        if (has(XMLParserBridge::foundCharacters))
            call(XMLParserBridge::foundCharacters, {stringFrom(ctx_, text.data(), text.size())});
    }

    // The callback as it is stored now: a callback may change the others.
    JSValueRef stored(XMLParserBridge::Callback which) const {
        if (!callbacks_) return {};
        auto found = callbacks_->byParser.find(parserId_);
        return found == callbacks_->byParser.end() ? JSValueRef() : found->second[which];
    }
    bool has(XMLParserBridge::Callback which) const { return bool(stored(which)); }

    void call(XMLParserBridge::Callback which, const std::vector<JSValueRef>& arguments) {
        JSValueRef function = stored(which);
        if (!function || !jsc_value_is_function(function.get())) return;
        // An exception goes to the context's handler; parsing goes on.
        js::callFunction(ctx_, function.get(), arguments);
    }

    JSCContext* ctx_;
    uint64_t parserId_;
    std::shared_ptr<XMLParserCallbacks> callbacks_;
    std::string characters_;
    bool inCdata_ = false;
};

}  // namespace

XMLParserBridge::XMLParserBridge() : id_(nextParserId()) {}

std::shared_ptr<XMLParserBridge> XMLParserBridge::make(CallContext& call, std::string text) {
    auto parser = std::make_shared<XMLParserBridge>();
    parser->string_ = std::move(text);
    parser->stringIsLossless_ = !hasLoneSurrogate(call.context(), call.argument(0));
    return parser;
}

JSValueRef XMLParserBridge::callback(Callback which) {
    auto callbacks = callbacksOfRun();
    if (!callbacks) return {};
    auto found = callbacks->byParser.find(id_);
    if (found == callbacks->byParser.end() || !found->second[which]) return {};
    return found->second[which];
}

void XMLParserBridge::setCallback(Callback which, JSCValue* value) {
    auto callbacks = callbacksOfRun();
    if (!callbacks) return;
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
        auto found = callbacks->byParser.find(id_);
        if (found == callbacks->byParser.end()) return;
        found->second[which] = {};
        for (const auto& c : found->second)
            if (c) return;
        callbacks->byParser.erase(found);
        return;
    }
    callbacks->byParser[id_][which] = JSValueRef(value);
}

void XMLParserBridge::clearCallbacks() {
    if (auto callbacks = callbacksOfRun()) callbacks->byParser.erase(id_);
}

void XMLParserBridge::setString(JSCValue* value) {
    // Anything but a string empties the text, silently.
    if (!value || !jsc_value_is_string(value)) {
        string_.clear();
        stringIsLossless_ = true;
        return;
    }
    string_ = js::toString(value);
    stringIsLossless_ = !hasLoneSurrogate(jsc_context_get_current(), value);
}

bool XMLParserBridge::parse(CallContext& call) {
    // A callback that starts another parse of this object would pull the running
    // parser from under itself: refused.
    if (parsing_) return false;
    if (!stringIsLossless_) {
        clearCallbacks();
        return false;
    }
    parsing_ = true;
    // Copied: a callback may assign a new text while this one is parsed.
    const std::string text = string_;
    bool parsed = ParseRun(call.context(), id_).run(text);
    parsing_ = false;
    clearCallbacks();
    return parsed;
}

}  // namespace velmora
