#pragma once
// Queued operations that change script files: duplicate under the next free name,
// rename (move) to a new URL, delete to the trash. Each keeps its outcome in `result`,
// which holds its own `uninitialized` error until the operation has run.

#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace velmora {

class DuplicateScriptDocumentOperationError : public std::runtime_error {
public:
    enum class Kind { failedCopyingFile, failedCoordinating, uninitialized };
    explicit DuplicateScriptDocumentOperationError(Kind kind, std::exception_ptr underlying = nullptr);
    Kind kind() const { return kind_; }
    std::exception_ptr underlying() const { return underlying_; }

private:
    Kind kind_;
    std::exception_ptr underlying_;
};

class RenameScriptDocumentOperationError : public std::runtime_error {
public:
    enum class Kind { failedMovingFile, failedCoordinating, uninitialized, fileExists };
    explicit RenameScriptDocumentOperationError(Kind kind, std::exception_ptr underlying = nullptr);
    Kind kind() const { return kind_; }
    std::exception_ptr underlying() const { return underlying_; }

private:
    Kind kind_;
    std::exception_ptr underlying_;
};

class DeleteScriptDocumentOperationError : public std::runtime_error {
public:
    enum class Kind { uninitialized, failedRemovingFile };
    explicit DeleteScriptDocumentOperationError(Kind kind, std::string detail = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A result read under a lock: written on the queue's thread, read by the caller.
template <typename T>
class OperationResult {
public:
    explicit OperationResult(platform::Result<T> initial) : result_(std::move(initial)) {}
    platform::Result<T> get() const {
        std::lock_guard lock(mutex_);
        return result_;
    }
    void set(platform::Result<T> result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }

private:
    mutable std::mutex mutex_;
    platform::Result<T> result_;
};

class DuplicateScriptDocumentOperation : public platform::Operation {
public:
    explicit DuplicateScriptDocumentOperation(std::filesystem::path fileURL);
    // Success with no record: the copy exists but its record could not be built.
    platform::Result<FileRepresentationPtr> result() const { return result_.get(); }

protected:
    void main() override;

private:
    std::filesystem::path fileURL_;
    OperationResult<FileRepresentationPtr> result_;
};

class RenameScriptDocumentOperation : public platform::Operation {
public:
    RenameScriptDocumentOperation(std::filesystem::path oldFileURL, std::filesystem::path newFileURL);
    platform::Result<std::filesystem::path> result() const { return result_.get(); }

protected:
    void main() override;

private:
    std::filesystem::path oldFileURL_;
    std::filesystem::path newFileURL_;
    OperationResult<std::filesystem::path> result_;
};

class DeleteScriptDocumentOperation : public platform::Operation {
public:
    explicit DeleteScriptDocumentOperation(std::filesystem::path fileURL);
    platform::Result<platform::Nothing> result() const { return result_.get(); }

protected:
    void main() override;

private:
    std::filesystem::path fileURL_;
    OperationResult<platform::Nothing> result_;
};

// Whether `error`, or the error a duplication or an import failed with, is a
// ScriptNameError: the script's name reads as another and no script was made under it.
bool refusesScriptName(std::exception_ptr error);

}  // namespace velmora
