/*
 * Each error type inherits the constructors of LocalizedError and adds named factories that return
 * a new error by value with a fixed English text.
 */
#pragma once
// The errors the app's pickers and message composer answer with; their texts are what
// a script sees.

#include "VelmoraKit/runtime/LocalizedError.h"

namespace velmora {

// A type of its own per source lets a catch clause single out image errors without comparing
// texts, while a catch of LocalizedError takes the other two types as well.
class AppExecutorHooksImagePickerError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static AppExecutorHooksImagePickerError cancelled() { return AppExecutorHooksImagePickerError("Cancelled picking an image."); }
    static AppExecutorHooksImagePickerError imageUnavailable() { return AppExecutorHooksImagePickerError("The image is unavailable."); }
};

class AppExecutorHooksDocumentPickerError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static AppExecutorHooksDocumentPickerError cancelled() {
        return AppExecutorHooksDocumentPickerError("Cancelled picking a document.");
    }
};

class AppExecutorHooksMessageComposerError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static AppExecutorHooksMessageComposerError messageNotSupported() {
        return AppExecutorHooksMessageComposerError("Sending messages is not supported on this device.");
    }
};

}  // namespace velmora
