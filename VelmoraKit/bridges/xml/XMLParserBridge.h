#pragma once
// `XMLParser`: an event-driven parser over an XML text. The script assigns functions
// to six callback properties and calls `parse`, which calls them synchronously in
// document order.
//
// Parsing is expat's, forced to UTF-8 whatever the document declares, without
// namespace processing (names arrive as written, prefixes included), without external
// entities, and with expat's limit on entity expansion, so an entity bomb fails as a
// parse error instead of taking the machine's memory.
//
// The script's callbacks are held strongly until the parse ends or the run is cleaned
// up, in the run's scope rather than in the instance (a context must not own a value
// that keeps it alive).

#include "VelmoraKit/bridges/xml/XMLText.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "platform/GRef.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct OpaqueJSString;

namespace velmora {

class XMLParserBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(XMLParserBridge)
public:
    enum Callback { didStartElement, didEndElement, foundCharacters, parseErrorOccurred, didStartDocument, didEndDocument, count };

    static void declare(ClassBuilder<XMLParserBridge>& c);
    static std::shared_ptr<XMLParserBridge> make(CallContext& call, ScriptString text);

    XMLParserBridge();

    OwnedValue getDidStartDocument() { return callback(didStartDocument); }
    void setDidStartDocument(OwnedValue value) { setCallback(didStartDocument, std::move(value)); }
    OwnedValue getDidEndDocument() { return callback(didEndDocument); }
    void setDidEndDocument(OwnedValue value) { setCallback(didEndDocument, std::move(value)); }
    OwnedValue getDidStartElement() { return callback(didStartElement); }
    void setDidStartElement(OwnedValue value) { setCallback(didStartElement, std::move(value)); }
    OwnedValue getDidEndElement() { return callback(didEndElement); }
    void setDidEndElement(OwnedValue value) { setCallback(didEndElement, std::move(value)); }
    OwnedValue getFoundCharacters() { return callback(foundCharacters); }
    void setFoundCharacters(OwnedValue value) { setCallback(foundCharacters, std::move(value)); }
    OwnedValue getParseErrorOccurred() { return callback(parseErrorOccurred); }
    void setParseErrorOccurred(OwnedValue value) { setCallback(parseErrorOccurred, std::move(value)); }

    std::string string() const;
    void setString(OwnedValue value);

    bool parse(CallContext& call);

private:
    OwnedValue callback(Callback which);
    void setCallback(Callback which, OwnedValue value);
    void clearCallbacks();

    uint64_t id_;
    void takeText(JSCContext* ctx, JSCValue* text);

    // The text's characters as the engine holds them, shared with a running parse: a
    // callback that assigns a new text does not pull the parsed characters from under
    // it, and a large document is never copied.
    xml::EngineString string_;
    bool stringIsLossless_ = true;
    // The script's string the text came from, while the script keeps it.
    GRef<JSCWeakValue> scriptText_;
    bool parsing_ = false;
    // The callbacks array of the running parse; set only while parse() runs.
    JSCValue* liveCallbacks_ = nullptr;
};

}  // namespace velmora
