#pragma once
// Text that must have a lossless UTF-8 form. The engine hands a script string to us as
// UTF-8 with each lone surrogate replaced by U+FFFD, so members that must refuse such
// text (writing it to a file, a keychain item, a parser) ask the script's own string.

#include <jsc/jsc.h>

namespace velmora {

// Whether `value` is a string holding a surrogate without its pair.
bool hasLoneSurrogate(JSCContext* ctx, JSCValue* value);

}  // namespace velmora
