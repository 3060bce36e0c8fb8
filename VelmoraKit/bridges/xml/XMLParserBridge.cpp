#include "VelmoraKit/bridges/xml/XMLParserBridge.h"
#include "VelmoraKit/bridges/StrictText.h"

#include "VelmoraKit/bridges/xml/XMLParseRun.h"
#include "VelmoraKit/bridges/xml/XMLText.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <array>
#include <atomic>
#include <map>

namespace velmora {

VELMORA_INSTALL_BRIDGE(XMLParserBridge)

void XMLParserBridge::declare(ClassBuilder<XMLParserBridge>& c) {
    c.constructor<&XMLParserBridge::make>({"text"})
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
    std::map<uint64_t, std::array<OwnedValue, XMLParserBridge::count>> byParser;
    void runDidEnd() { byParser.clear(); }
};

std::shared_ptr<XMLParserCallbacks> callbacksOfRun() {
    JSCContext* ctx = js::currentContext();
    auto scope = ctx ? RunScope::of(ctx) : nullptr;
    return scope ? scope->state<XMLParserCallbacks>() : nullptr;
}

uint64_t nextParserId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

}  // namespace

XMLParserBridge::XMLParserBridge() : id_(nextParserId()) {}

// The text is read in place, as the engine holds it: a large document is never copied.
std::shared_ptr<XMLParserBridge> XMLParserBridge::make(CallContext& call, ScriptString text) {
    auto parser = std::make_shared<XMLParserBridge>();
    parser->takeText(call.context(), text.value.get());
    return parser;
}

void XMLParserBridge::takeText(JSCContext* ctx, JSCValue* text) {
    stringIsLossless_ = !hasLoneSurrogate(ctx, text);
    // The engine's own characters, shared with the script's string rather than copied.
    string_ = xml::engineString(ctx, text);
    // The script's own string, weakly: parsed text that stands in it as it is reaches
    // the callbacks as parts of it, with no new copy. Once the script drops it, a parse
    // makes it again from the characters.
    scriptText_ = stringIsLossless_ ? adoptGRef(jsc_weak_value_new(text)) : GRef<JSCWeakValue>();
}

std::string XMLParserBridge::string() const {
    // A lone surrogate, which has no UTF-8 form, reads back as U+FFFD.
    const std::u16string_view units = xml::unitsOf(string_);
    std::string text(3 * units.size(), '\0');
    bool ascii = true;
    text.resize(xml::toUTF8(units.data(), units.size(), text.data(), ascii));
    return text;
}

OwnedValue XMLParserBridge::callback(Callback which) {
    auto callbacks = callbacksOfRun();
    if (!callbacks) return {};
    auto found = callbacks->byParser.find(id_);
    if (found == callbacks->byParser.end() || !found->second[which]) return {};
    return found->second[which];
}

// Any value is kept as it is: the getter answers it, and a parse calls it only when it
// is a function.
void XMLParserBridge::setCallback(Callback which, OwnedValue value) {
    // The running parse sees the change at its next event.
    if (liveCallbacks_) {
        JSCContext* ctx = js::currentContext();
        OwnedValue stored = value ? value : js::undefined(ctx);
        if (jsc_value_is_null(stored.get())) stored = js::undefined(ctx);
        jsc_value_object_set_property_at_index(liveCallbacks_, guint(which), stored.get());
    }
    auto callbacks = callbacksOfRun();
    if (!callbacks) return;
    if (!value || jsc_value_is_undefined(value.get()) || jsc_value_is_null(value.get())) {
        auto found = callbacks->byParser.find(id_);
        if (found == callbacks->byParser.end()) return;
        found->second[which] = {};
        for (const auto& c : found->second)
            if (c) return;
        callbacks->byParser.erase(found);
        return;
    }
    callbacks->byParser[id_][which] = std::move(value);
}

void XMLParserBridge::clearCallbacks() {
    if (auto callbacks = callbacksOfRun()) callbacks->byParser.erase(id_);
}

void XMLParserBridge::setString(OwnedValue value) {
    // Anything but a string empties the text, silently and without reading the value
    // (even to name its type, which could run its getters); a string is read in place.
    if (!value || !jsc_value_is_string(value.get())) {
        string_ = {};
        scriptText_ = {};
        stringIsLossless_ = true;
        return;
    }
    takeText(js::currentContext(), value.get());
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
    // The callbacks as the script sees them during the parse, in the order of Callback.
    OwnedValue callbacks = js::adopt(jsc_value_new_array(call.context(), G_TYPE_NONE));
    bool anyCallback = false;
    for (int which = 0; which < count; ++which) {
        OwnedValue stored = callback(Callback(which));
        if (stored && jsc_value_is_function(stored.get())) anyCallback = true;
        jsc_value_object_set_property_at_index(callbacks.get(), guint(which),
                                               stored ? stored.get() : js::undefined(call.context()).get());
    }
    // Held only while this call runs.
    liveCallbacks_ = callbacks.get();
    // Held: a callback may assign a new text while this one is parsed.
    OwnedValue source = scriptText_ ? js::adopt(jsc_weak_value_get_value(scriptText_.get())) : OwnedValue();
    if (source && !jsc_value_is_string(source.get())) source = {};
    bool parsed = xml::runParse(call.context(), callbacks.get(), anyCallback, string_, std::move(source));
    liveCallbacks_ = nullptr;
    parsing_ = false;
    clearCallbacks();
    return parsed;
}

}  // namespace velmora
