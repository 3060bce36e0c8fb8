#pragma once
// Text that must have a lossless UTF-8 form. The engine hands a script string to us as
// UTF-8 with each lone surrogate replaced by U+FFFD, so members that must refuse such
// text (writing it to a file, a keychain item, a parser) ask the script's own string.

#include "VelmoraKit/runtime/ArgumentReaders.h"

#include <jsc/jsc.h>

#include <string>
#include <utility>

namespace velmora {

// Whether `value` is a string holding a surrogate without its pair.
bool hasLoneSurrogate(JSCContext* ctx, JSCValue* value);

// A string parameter of a member that refuses text without a lossless UTF-8 form: the
// text, as a std::string parameter reads it, and whether the script's string held a
// lone surrogate, which the member then refuses with its own error.
struct StrictText {
    std::string text;
    bool hasLoneSurrogate = false;
};

namespace binding {
template <>
struct ArgReader<StrictText> {
    using Stored = StrictText;
    static constexpr bool consumesArgument = true;
    static StrictText read(CallContext& call, size_t index) {
        std::string text = ArgReader<std::string>::read(call, index);
        return {std::move(text), velmora::hasLoneSurrogate(call.context(), call.argument(index))};
    }
};
}  // namespace binding

namespace declared {
template <>
struct TypeName<StrictText> {
    static std::string name() { return "string"; }
};
}  // namespace declared

}  // namespace velmora
