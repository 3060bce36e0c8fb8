#pragma once
// Turns one export record into a new script file in the preferred scripts folder under
// a free name. The record's name comes from outside (a shared file, a download), so it
// is made a plain file name first: "/" and NUL become "-", leading dots "_", and an
// empty name "Untitled"; nothing can be written outside the scripts folder.

#include "VelmoraKit/storage/DocumentOperations.h"
#include "VelmoraKit/storage/VelmoraFile.h"

#include <variant>

namespace velmora {

class ImportVelmoraFileOperationError : public std::runtime_error {
public:
    enum class Kind { failedImporting, uninitialized, failedCreatingData };
    explicit ImportVelmoraFileOperationError(Kind kind, std::exception_ptr underlying = nullptr);
    Kind kind() const { return kind_; }
    std::exception_ptr underlying() const { return underlying_; }

private:
    Kind kind_;
    std::exception_ptr underlying_;
};

class ImportVelmoraFileOperation : public platform::Operation {
public:
    using Input = std::variant<VelmoraFile, std::filesystem::path>;
    explicit ImportVelmoraFileOperation(VelmoraFile velmoraFile);
    explicit ImportVelmoraFileOperation(std::filesystem::path fileURL);

    platform::Result<FileRepresentationPtr> result() const { return result_.get(); }

protected:
    void main() override;

private:
    Input input_;
    OperationResult<FileRepresentationPtr> result_;
};

// The record's name as a file name that stays inside its folder.
std::string safeScriptFileName(const std::string& name);

}  // namespace velmora
