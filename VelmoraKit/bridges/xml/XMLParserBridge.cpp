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


JSValueRef stringFrom(JSCContext* ctx, const std::string& text) {
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSValueRef value = js::adopt(jsc_value_new_string_from_bytes(ctx, bytes));
    g_bytes_unref(bytes);
    return value;
}

// Calling a script function through the engine's API costs far more than a call
// inside the script. Events therefore travel in batches to this function, which calls
// the callbacks from within the script: one string holds each event's kind as a
// letter, another their bodies, each ended by U+0002 and cut apart by one split, so
// no event costs a search of its own. U+0002 may not appear in an XML document, not
// even as a character reference, so no name or text can hold it. A start tag with
// attributes is an "A" event whose body is followed by each attribute's name and
// value and then an empty body (no attribute name is empty); one without is an "S".
// The callbacks arrive as an array the parser keeps current while the parse runs, so a
// callback that assigns another takes effect at the next event. A callback that throws
// is reported like any uncaught exception, and the parse goes on with the next event
// (the exception handler sits outside the loop so the loop itself stays fast).
constexpr const char* kDispatchSource = R"JS((function(cbs, kinds, events) {
  const bodies = events.split('\u0002');
  const n = kinds.length;
  let i = 0, b = 0;
  while (i < n) {
    try {
      while (i < n) {
        const kind = kinds.charCodeAt(i++);
        const body = bodies[b++];
        if (kind === 83) {
          const f = cbs[0];
          if (typeof f === 'function') f(body, {});
        } else if (kind === 69) {
          const f = cbs[1];
          if (typeof f === 'function') f(body);
        } else if (kind === 67) {
          const f = cbs[2];
          if (typeof f === 'function') f(body);
        } else if (kind === 65) {
          const f = cbs[0];
          if (typeof f !== 'function') {
            while (bodies[b] !== '') b += 2;
            b++;
            continue;
          }
          const attributes = {};
          for (let name = bodies[b++]; name !== ''; name = bodies[b++]) {
            const value = bodies[b++];
            if (name === '__proto__')
              Object.defineProperty(attributes, '__proto__', {value: value, enumerable: true, writable: true, configurable: true});
            else attributes[name] = value;
          }
          f(body, attributes);
        } else if (kind === 88) {
          const f = cbs[3];
          if (typeof f === 'function') f(body);
        } else {
          const f = cbs[kind === 68 ? 4 : 5];
          if (typeof f === 'function') f();
        }
      }
    } catch (e) { _velmora_reportException(e) }
  }
}))JS";

// One parse: expat's events, collected in order and handed to the script in batches.
class ParseRun {
public:
    // Without any callback no script code runs during the parse, so none can be
    // assigned: the events need not be collected at all.
    ParseRun(JSCContext* ctx, JSCValue* callbacks, bool anyCallback)
        : ctx_(ctx), callbacks_(callbacks), recording_(anyCallback) {}

    bool run(std::string_view text) {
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

        if (!text.empty()) event('D');
        // In slices: the script sees the events of each slice before the next is
        // parsed, and the batches stay small.
        constexpr size_t slice = size_t(1) << 16;
        size_t offset = 0;
        XML_Status status = XML_STATUS_OK;
        do {
            const size_t length = std::min(slice, text.size() - offset);
            const bool last = offset + length == text.size();
            status = XML_Parse(p, text.data() + offset, int(length), last);
            offset += length;
            if (status == XML_STATUS_OK && !last) dispatch();
        } while (status == XML_STATUS_OK && offset < text.size());
        flushCharacters();
        if (status != XML_STATUS_OK) {
            const std::string message = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " (line " +
                                        std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                                        std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ")";
            event('X', message);
            dispatch();
            return false;
        }
        event('F');
        dispatch();
        return true;
    }

private:
    static ParseRun& of(void* data) { return *static_cast<ParseRun*>(data); }

    void event(char kind, const std::string& body = {}) {
        if (!recording_) return;
        kinds_ += kind;
        events_ += body;
        events_ += '\x02';
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = of(data);
        if (!self.recording_) return;
        self.flushCharacters();
        auto& events = self.events_;
        self.kinds_ += attributes && attributes[0] ? 'A' : 'S';
        events += name;
        events += '\x02';
        if (attributes && attributes[0]) {
            for (const XML_Char** a = attributes; a[0]; a += 2) {
                events += a[0];
                events += '\x02';
                events += a[1];
                events += '\x02';
            }
            events += '\x02';
        }
    }

    static void onEnd(void* data, const XML_Char* name) {
        auto& self = of(data);
        if (!self.recording_) return;
        self.flushCharacters();
        self.event('E', name);
    }

    // Character data arrives in pieces (each line, each entity); the run of one text
    // node is handed over in one call where the slices allow.
    static void onCharacters(void* data, const XML_Char* text, int length) {
        auto& self = of(data);
        if (self.inCdata_ || !self.recording_) return;  // CDATA sections reach no callback
        if (self.textStart_ == std::string::npos) self.textStart_ = self.events_.size();
        self.events_.append(text, size_t(length));
    }
    static void onCdataStart(void* data) {
        auto& self = of(data);
        self.flushCharacters();
        self.inCdata_ = true;
    }
    static void onCdataEnd(void* data) { of(data).inCdata_ = false; }

    void flushCharacters() {
        if (textStart_ == std::string::npos) return;
        kinds_ += 'C';
        events_ += '\x02';
        textStart_ = std::string::npos;
    }

    void dispatch() {
        // A text still running stays for the next batch, to be handed over whole.
        std::string running;
        if (textStart_ != std::string::npos) {
            running.assign(events_, textStart_);
            events_.resize(textStart_);
        }
        if (!kinds_.empty()) {
            JSValueRef dispatcher = js::runtimeFunction(ctx_, "_velmora_xmlDispatch", kDispatchSource);
            JSValueRef kinds = stringFrom(ctx_, kinds_);
            JSValueRef batch = stringFrom(ctx_, events_);
            kinds_.clear();
            events_.clear();
            js::adopt(jsc_value_function_call(dispatcher.get(), JSC_TYPE_VALUE, callbacks_, JSC_TYPE_VALUE, kinds.get(),
                                              JSC_TYPE_VALUE, batch.get(), G_TYPE_NONE));
        }
        if (textStart_ != std::string::npos) {
            events_ = std::move(running);
            textStart_ = 0;
        }
    }

    JSCContext* ctx_;
    JSCValue* callbacks_;
    // Each event's kind, one letter per event, and their bodies, each ended by U+0002.
    std::string kinds_;
    std::string events_;
    // Where the text being collected starts in events_, if one is.
    size_t textStart_ = std::string::npos;
    bool recording_;
    bool inCdata_ = false;
};

}  // namespace

XMLParserBridge::XMLParserBridge() : id_(nextParserId()) {}

std::shared_ptr<XMLParserBridge> XMLParserBridge::make(CallContext& call, JSCValue* text) {
    // Only a string: anything else raises the usual type error.
    if (!jsc_value_is_string(text)) typeCheck<std::string>(text);
    auto parser = std::make_shared<XMLParserBridge>();
    parser->takeText(call.context(), text);
    return parser;
}

void XMLParserBridge::takeText(JSCContext* ctx, JSCValue* text) {
    stringIsLossless_ = !hasLoneSurrogate(ctx, text);
    if (stringIsLossless_) {
        // A well-formed text converts to UTF-8 directly, in one pass and one buffer.
        string_ = adoptGRef(jsc_value_to_string_as_bytes(text));
        return;
    }
    // Kept for reading back only: a text with a lone surrogate is never parsed.
    auto* kept = new std::string(js::toString(text));
    string_ = adoptGRef(g_bytes_new_with_free_func(kept->data(), kept->size(),
                                                   [](gpointer data) { delete static_cast<std::string*>(data); }, kept));
}

std::string XMLParserBridge::string() const {
    if (!string_) return {};
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(string_.get(), &length));
    return data ? std::string(data, length) : std::string();
}

JSValueRef XMLParserBridge::callback(Callback which) {
    auto callbacks = callbacksOfRun();
    if (!callbacks) return {};
    auto found = callbacks->byParser.find(id_);
    if (found == callbacks->byParser.end() || !found->second[which]) return {};
    return found->second[which];
}

void XMLParserBridge::setCallback(Callback which, JSCValue* value) {
    // The running parse sees the change at its next event.
    if (liveCallbacks_) {
        JSCContext* ctx = jsc_context_get_current();
        JSValueRef stored = value ? JSValueRef(value) : js::undefined(ctx);
        if (jsc_value_is_null(stored.get())) stored = js::undefined(ctx);
        jsc_value_object_set_property_at_index(liveCallbacks_, guint(which), stored.get());
    }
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
        string_ = {};
        stringIsLossless_ = true;
        return;
    }
    takeText(jsc_context_get_current(), value);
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
    JSValueRef callbacks = js::adopt(jsc_value_new_array(call.context(), G_TYPE_NONE));
    bool anyCallback = false;
    for (int which = 0; which < count; ++which) {
        JSValueRef stored = callback(Callback(which));
        if (stored && jsc_value_is_function(stored.get())) anyCallback = true;
        jsc_value_object_set_property_at_index(callbacks.get(), guint(which),
                                               stored ? stored.get() : js::undefined(call.context()).get());
    }
    // Held only while this call runs.
    liveCallbacks_ = callbacks.get();
    // Held: a callback may assign a new text while this one is parsed.
    const GRef<GBytes> text = string_;
    gsize length = 0;
    const auto* data = text ? static_cast<const char*>(g_bytes_get_data(text.get(), &length)) : nullptr;
    bool parsed = ParseRun(call.context(), callbacks.get(), anyCallback).run(std::string_view(data ? data : "", length));
    liveCallbacks_ = nullptr;
    parsing_ = false;
    clearCallbacks();
    return parsed;
}

}  // namespace velmora
