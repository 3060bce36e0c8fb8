/*
 * Turns native exceptions into text: describeError rethrows a captured one to reach its type and
 * leaves standard exceptions to errorText.
 */
#include "VelmoraKit/runtime/LocalizedError.h"

#include <new>

namespace velmora {

std::string errorText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "There is not enough memory to finish this.";
    return error.what();
}

std::string describeError(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so no error gives empty text.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace velmora
