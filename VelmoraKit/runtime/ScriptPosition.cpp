#include "VelmoraKit/runtime/ScriptPosition.h"

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "platform/GRef.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

namespace velmora {
namespace {

// The source URI runtime code is evaluated under (js::evaluateRuntimeSource).
constexpr std::string_view kRuntimeSourceURI = "velmora-runtime:";
// The one scripts and modules are evaluated under on the GLib path, where a frame's
// line is read from an error's stack text, which names none in a source without one.
constexpr const char* kScriptSourceURI = "velmora-script:";

// The contexts compiling a wrapped source now; main thread only, like the engine.
std::map<JSCContext*, WrappedSourceEnd>& compiling() {
    static std::map<JSCContext*, WrappedSourceEnd> contexts;
    return contexts;
}

}  // namespace

GRef<JSCValue> evaluateWrappedSource(JSCContext* ctx, const std::string& wrapped, const std::string& source) {
    // The script's lines start on the wrapper's second line; the closing brace follows
    // the script's last line (its newline, if it ends with one, makes a blank line).
    WrappedSourceEnd end{3 + unsigned(std::count(source.begin(), source.end(), '\n')), 2, wrapped};
    unsigned lineNumber = 0;
    for (size_t start = 0; start <= source.size(); ++lineNumber) {
        const size_t stop = std::min(source.find('\n', start), source.size());
        if (source.find_first_not_of(" \t\r\f\v", start) < stop) end.lastLine = 2 + lineNumber;
        start = stop + 1;
    }
    compiling()[ctx] = end;
    GRef<JSCValue> result = adoptGRef(
        engine::internalsUsable()
            ? jsc_context_evaluate(ctx, wrapped.c_str(), gssize(wrapped.size()))
            : jsc_context_evaluate_with_source_uri(ctx, wrapped.c_str(), gssize(wrapped.size()), kScriptSourceURI, 1));
    compiling().erase(ctx);
    return result;
}

std::optional<WrappedSourceEnd> wrappedSourceEnd(JSCContext* ctx) {
    auto it = compiling().find(ctx);
    if (it == compiling().end()) return std::nullopt;
    return it->second;
}

namespace {

// The same through the GLib API, which offers no backtrace of its own: an error made
// now carries the stack in its text, a frame a line, innermost first, as
// "name@SOURCE_URL:LINE:COLUMN" ("name@[native code]" for a native function, "name@"
// for a source without a URL, hence the scripts' own URL on this path).
std::optional<unsigned> innermostScriptLineThroughGLib(JSCContext* ctx) {
    GRef<JSCException> probe(jsc_exception_new(ctx, ""), adopt);
    const char* trace = probe ? jsc_exception_get_backtrace_string(probe.get()) : nullptr;
    if (!trace) return std::nullopt;
    std::string_view rest(trace);
    while (!rest.empty()) {
        const size_t stop = std::min(rest.find('\n'), rest.size());
        const std::string_view frame = rest.substr(0, stop);
        rest.remove_prefix(std::min(stop + 1, rest.size()));
        const size_t at = frame.rfind('@');
        if (at == std::string_view::npos) continue;
        std::string_view place = frame.substr(at + 1);
        if (place.starts_with(kRuntimeSourceURI)) continue;
        // Drops ":COLUMN", then reads the line before it.
        const size_t columnColon = place.rfind(':');
        if (columnColon == std::string_view::npos) continue;
        place = place.substr(0, columnColon);
        const size_t lineColon = place.rfind(':');
        if (lineColon == std::string_view::npos || lineColon + 1 == place.size()) continue;
        unsigned line = 0;
        auto [end, error] = std::from_chars(place.data() + lineColon + 1, place.data() + place.size(), line);
        if (error == std::errc() && end == place.data() + place.size() && line > 0) return line;
    }
    return std::nullopt;
}

}  // namespace

std::optional<unsigned> innermostScriptLine(JSCContext* ctx) {
    if (!engine::internalsUsable()) return innermostScriptLineThroughGLib(ctx);
    JSStringRef trace = JSContextCreateBacktrace(jscContextGetJSContext(ctx), 64);
    if (!trace) return std::nullopt;
    GCharPtr text(g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(JSStringGetCharactersPtr(trace)),
                                  glong(JSStringGetLength(trace)), nullptr, nullptr, nullptr));
    JSStringRelease(trace);
    if (!text) return std::nullopt;
    std::string_view rest(text.get());
    while (!rest.empty()) {
        const size_t stop = std::min(rest.find('\n'), rest.size());
        const std::string_view frame = rest.substr(0, stop);
        rest.remove_prefix(std::min(stop + 1, rest.size()));
        const size_t at = frame.rfind(" at ");
        if (at == std::string_view::npos) continue;
        const std::string_view place = frame.substr(at + 4);
        if (place.starts_with(kRuntimeSourceURI)) continue;
        const size_t colon = place.rfind(':');
        if (colon == std::string_view::npos || colon + 1 == place.size()) continue;  // a native frame
        unsigned line = 0;
        auto [end, error] = std::from_chars(place.data() + colon + 1, place.data() + place.size(), line);
        if (error == std::errc() && end == place.data() + place.size() && line > 0) return line;
    }
    return std::nullopt;
}

}  // namespace velmora
