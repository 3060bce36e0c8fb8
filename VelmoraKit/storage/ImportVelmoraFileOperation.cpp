/*
 * Imports one script: the operation takes a ready record or decodes one from a path, checks that
 * its text is UTF-8, builds the header from its icon and options, claims a free file name and
 * writes header and script there in one save. The outcome goes into result_, which holds an error
 * until main has run. A std::exception raised inside main ends there as a failedImporting error
 * that carries the original.
 */
#include "VelmoraKit/storage/ImportVelmoraFileOperation.h"

#include "VelmoraKit/storage/FileNameDeterminator.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptFileNames.h"

#include <glib.h>

#include <iostream>
#include <utility>

namespace velmora {

using platform::Result;

namespace {

const char* importText(ImportVelmoraFileOperationError::Kind kind) {
    switch (kind) {
        case ImportVelmoraFileOperationError::Kind::failedImporting: return "The script could not be imported.";
        case ImportVelmoraFileOperationError::Kind::uninitialized: return "The import has not run.";
        case ImportVelmoraFileOperationError::Kind::failedCreatingData: return "The script is not UTF-8 text.";
    }
    return "";
}

}  // namespace

// Separators are replaced first because the name is later joined to the folder with operator/,
// where an absolute right-hand side would replace the folder: "/etc/x" becomes "-etc-x". The empty
// check comes last so that it also covers an empty outcome of visibleFileName.
std::string safeScriptFileName(const std::string& name) {
    std::string safe;
    safe.reserve(name.size());
    for (char c : name) safe += (c == '/' || c == '\0') ? '-' : c;
    safe = visibleFileName(std::move(safe));
    if (safe.empty()) safe = "Untitled";
    return safe;
}

ImportVelmoraFileOperationError::ImportVelmoraFileOperationError(Kind kind, std::exception_ptr underlying)
    : std::runtime_error(importText(kind)), kind_(kind), underlying_(std::move(underlying)) {}

ImportVelmoraFileOperation::ImportVelmoraFileOperation(VelmoraFile velmoraFile)
    : input_(std::move(velmoraFile)),
      result_(Result<FileRepresentationPtr>::failure(
          ImportVelmoraFileOperationError(ImportVelmoraFileOperationError::Kind::uninitialized))) {}

ImportVelmoraFileOperation::ImportVelmoraFileOperation(std::filesystem::path fileURL)
    : input_(std::move(fileURL)),
      result_(Result<FileRepresentationPtr>::failure(
          ImportVelmoraFileOperationError(ImportVelmoraFileOperationError::Kind::uninitialized))) {}

void ImportVelmoraFileOperation::main() {
    std::filesystem::path location;
    try {
        VelmoraFile record = std::holds_alternative<VelmoraFile>(input_)
                                 ? std::get<VelmoraFile>(input_)
                                 : VelmoraFileCoder::create()->decodeVelmoraFile(std::get<std::filesystem::path>(input_));
        // The length is passed explicitly, so a NUL byte inside the script counts as invalid too.
        // The error thrown here is caught below and becomes the underlying one of failedImporting.
        if (!g_utf8_validate(record.script.data(), static_cast<gssize>(record.script.size()), nullptr))
            throw ImportVelmoraFileOperationError(ImportVelmoraFileOperationError::Kind::failedCreatingData);
        FileVariables variables(record.icon.headerGlyphName(), record.icon.headerColorName(), record.alwaysRunInApp,
                                record.actionExtensionInputs);
        // The header is built and checked before a name is claimed, so a record that fails here
        // leaves no file behind.
        auto header = FileVariablesManager::header(variables);
        if (!g_utf8_validate(header.data(), static_cast<gssize>(header.size()), nullptr))
            throw FileVariablesManagerError(FileVariablesManagerError::Kind::failedCreatingHeaderData);
        // The free name is claimed by creating the file exclusively: an existing script,
        // or one another writer creates meanwhile, is never replaced.
        ScriptDocumentNameDeterminator determinator(safeScriptFileName(record.name));
        location = determinator.directoryURL() / determinator.claimNextFileName();
        try {
            RecoverableSave::write(location, header + record.script, RecoverableSave::LinkPolicy::refuseLinks);
        } catch (...) {
            // Taking an error code keeps a failed removal from throwing in place of the write
            // error that is rethrown.
            std::error_code ignored;
            std::filesystem::remove(location, ignored);  // the empty file this import claimed
            throw;
        }
        result_.set(Result<FileRepresentationPtr>::success(std::make_shared<FileRepresentation>(location)));
    } catch (const std::exception& error) {
        std::cout << error.what() << std::endl;
        result_.set(Result<FileRepresentationPtr>::failure(
            ImportVelmoraFileOperationError(ImportVelmoraFileOperationError::Kind::failedImporting, std::current_exception())));
    }
}

}  // namespace velmora
