/*
 * Does the file work of copying, moving and removing scripts on a queue's thread, and sorts each
 * failure into a typed error that the caller reads from the operation's result. Copying and moving
 * run inside a file coordinator's callback; a failure there is kept in a local variable, so that
 * after the coordinator returns it can be told from a failure of the coordination itself. Names
 * are taken exclusively: a copy claims its file before writing, and a move refuses an occupied
 * target. A renamed or deleted script takes its sidecar with it.
 */
#include "VelmoraKit/storage/DocumentOperations.h"

#include "VelmoraKit/storage/FileNameDeterminator.h"
#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "VelmoraKit/storage/ImportVelmoraFileOperation.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/FileDescriptor.h"
#include "platform/FileCoordinator.h"
#include "platform/GRef.h"
#include "platform/SecurityScope.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#ifndef RENAME_NOREPLACE
// The kernel's own flag value, for C library headers that lack the name; the rename below goes
// through syscall() and so needs no library wrapper either.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace velmora {

using platform::Result;

namespace {

// Becomes what() of the error. The switch has no default, so a compiler can warn when a new kind
// has no text; the empty string is reached only by a value outside the enum.
const char* duplicateText(DuplicateScriptDocumentOperationError::Kind kind) {
    switch (kind) {
        case DuplicateScriptDocumentOperationError::Kind::failedCopyingFile: return "The script could not be copied.";
        case DuplicateScriptDocumentOperationError::Kind::failedCoordinating: return "The script could not be read.";
        case DuplicateScriptDocumentOperationError::Kind::uninitialized: return "The duplication has not run.";
    }
    return "";
}

const char* renameText(RenameScriptDocumentOperationError::Kind kind) {
    switch (kind) {
        case RenameScriptDocumentOperationError::Kind::failedMovingFile: return "The script could not be moved.";
        case RenameScriptDocumentOperationError::Kind::failedCoordinating: return "The script could not be reached.";
        case RenameScriptDocumentOperationError::Kind::uninitialized: return "The rename has not run.";
        case RenameScriptDocumentOperationError::Kind::fileExists: return "A file with that name exists already.";
    }
    return "";
}

// The error number is passed in rather than read here, because a call made in between could change
// errno.
std::filesystem::filesystem_error systemError(const char* what, const std::filesystem::path& path, int error) {
    return std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Copies the bytes of `from` (a regular file) into the existing (freshly claimed) file `to`.
void copyContents(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto in = platform::openRegularFile(from, O_RDONLY);
    // No O_CREAT: the file must already have been claimed, and if it has vanished since, the open
    // fails instead of making a new one.
    platform::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!out) throw systemError("Could not open the copy", to, errno);
    try {
        // The loop ends when a read yields 0 bytes. A script of 150000 bytes takes at least three
        // rounds, at best 65536, 65536 and 18928.
        char buffer[65536];
        while (std::size_t count = in.readSome(buffer, sizeof buffer)) out.writeAll(std::string_view(buffer, count));
        // Stays inside the try so that an error found only when syncing fails the copy just as a
        // failed write does.
        out.sync();
    } catch (const std::system_error& error) {
        throw systemError("Could not copy the script", to, error.code().value());
    }
}

}  // namespace

// The message depends on the kind alone; the cause travels separately in `underlying`, where
// refusesScriptName looks for it.
DuplicateScriptDocumentOperationError::DuplicateScriptDocumentOperationError(Kind kind, std::exception_ptr underlying)
    : std::runtime_error(duplicateText(kind)), kind_(kind), underlying_(std::move(underlying)) {}

RenameScriptDocumentOperationError::RenameScriptDocumentOperationError(Kind kind, std::exception_ptr underlying)
    : std::runtime_error(renameText(kind)), kind_(kind), underlying_(std::move(underlying)) {}

// `detail` is used only for a failed removal; an operation that has not run has nothing to add.
DeleteScriptDocumentOperationError::DeleteScriptDocumentOperationError(Kind kind, std::string detail)
    : std::runtime_error(kind == Kind::uninitialized ? "The deletion has not run." : "The script could not be deleted: " + detail),
      kind_(kind) {}

// Duplicate

DuplicateScriptDocumentOperation::DuplicateScriptDocumentOperation(std::filesystem::path fileURL)
    : fileURL_(std::move(fileURL)),
      result_(Result<FileRepresentationPtr>::failure(
          DuplicateScriptDocumentOperationError(DuplicateScriptDocumentOperationError::Kind::uninitialized))) {}

// Checks the name, copies under coordination, then builds the record and places the copy in the
// sort order. Only the first two steps can make the operation fail.
void DuplicateScriptDocumentOperation::main() {
    using Error = DuplicateScriptDocumentOperationError;
    // Optional so that the determinator can be built inside the try, where its constructor may
    // refuse the name, and still be used after it.
    std::optional<ScriptDocumentNameDeterminator> found;
    try {
        // A name that reads as another is not passed on to a copy.
        found.emplace(fileNameOf(fileURL_));
    } catch (const ScriptNameError&) {
        result_.set(Result<FileRepresentationPtr>::failure(Error(Error::Kind::failedCopyingFile, std::current_exception())));
        return;
    }
    auto& determinator = *found;
    std::filesystem::path copyURL;
    // Carries a failure out of the callback. Nothing thrown by the copying reaches the outer
    // catch, which therefore stands for the coordinator's own failures.
    std::exception_ptr copyError;
    try {
        platform::FileCoordinator coordinator;
        coordinator.coordinateReading(fileURL_, platform::FileCoordinator::readingWithoutChanges,
                                      [&](const std::filesystem::path& url) {
                                          try {
                                              // The source must be readable before a name is taken.
                                              std::error_code error;
                                              // A directory, for example, is no regular file yet
                                              // sets no error, so ENOENT is given as the reason.
                                              if (!std::filesystem::is_regular_file(url, error))
                                                  throw systemError("Could not read the script", url, error ? error.value() : ENOENT);
                                              // The name is taken by creating the copy's file exclusively,
                                              // so a file made under that name meanwhile is never replaced.
                                              copyURL = determinator.directoryURL() / determinator.claimNextFileName();
                                              copyContents(url, copyURL);
                                          } catch (...) {
                                              copyError = std::current_exception();
                                          }
                                      });
    } catch (...) {
        result_.set(Result<FileRepresentationPtr>::failure(Error(Error::Kind::failedCoordinating, std::current_exception())));
        return;
    }
    // copyURL is assigned before the contents are copied, so a copy that broke off midway is
    // removed here. When the source was unreadable or no name could be claimed it is still empty,
    // and there is nothing to remove.
    if (copyError) {
        std::error_code ignored;
        if (!copyURL.empty()) std::filesystem::remove(copyURL, ignored);  // the file this operation claimed
        result_.set(Result<FileRepresentationPtr>::failure(Error(Error::Kind::failedCopyingFile, copyError)));
        return;
    }
    FileRepresentationPtr record;
    // The copy is already on disk, so a record that cannot be built leaves `record` null and does
    // not turn the result into a failure.
    try {
        record = std::make_shared<FileRepresentation>(copyURL);
    } catch (...) {
    }
    // Passes the original's URL along with the copy's. A sort order that cannot be updated is only
    // printed, since the copy itself is complete.
    try {
        FileRepresentationSorter::create()->insertFile(copyURL, fileURL_);
    } catch (const std::exception& error) {
        std::cout << error.what() << std::endl;
    }
    result_.set(Result<FileRepresentationPtr>::success(record));
}

// An exception_ptr can be examined only by rethrowing it, so each catch clause is one type test,
// and the two wrapper errors recurse into their cause. A duplication refused for its name arrives
// as failedCopyingFile around a ScriptNameError and gives true; one that hit a full disk wraps a
// filesystem_error and gives false. A wrapper without a cause ends at the null test.
bool refusesScriptName(std::exception_ptr error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const ScriptNameError&) {
        return true;
    } catch (const DuplicateScriptDocumentOperationError& failure) {
        return refusesScriptName(failure.underlying());
    } catch (const ImportVelmoraFileOperationError& failure) {
        return refusesScriptName(failure.underlying());
    } catch (...) {
        return false;
    }
}

// Rename

RenameScriptDocumentOperation::RenameScriptDocumentOperation(std::filesystem::path oldFileURL, std::filesystem::path newFileURL)
    : oldFileURL_(std::move(oldFileURL)),
      newFileURL_(std::move(newFileURL)),
      result_(Result<std::filesystem::path>::failure(
          RenameScriptDocumentOperationError(RenameScriptDocumentOperationError::Kind::uninitialized))) {}

void RenameScriptDocumentOperation::main() {
    using Error = RenameScriptDocumentOperationError;
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link also counts as an occupied target.
    // Renaming a script to the name it already has ends here too.
    if (std::filesystem::symlink_status(newFileURL_, ignored).type() != std::filesystem::file_type::not_found) {
        result_.set(Result<std::filesystem::path>::failure(Error(Error::Kind::fileExists)));
        return;
    }
    // Set only when the move itself failed; it stays empty when the coordination fails before the
    // move is tried.
    std::optional<Result<std::filesystem::path>> moveFailure;
    try {
        platform::FileCoordinator coordinator;
        coordinator.coordinateWriting(
            oldFileURL_, platform::FileCoordinator::writingForMoving, newFileURL_, platform::FileCoordinator::writingForReplacing,
            [&](const std::filesystem::path& from, const std::filesystem::path& to) {
                // The coordinator is told before the move and again after it, and both calls must
                // name the same pair of URLs. A failed move cancels instead of sending the second
                // one.
                coordinator.itemAtURLWillMove(oldFileURL_, newFileURL_);
                // No replacing: a file that appeared at the target since the test above
                // stays, and the move fails instead.
                if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
                    // Saved first, because building the error below may overwrite errno.
                    int error = errno;
                    // EEXIST means the target appeared after the first test, and gives the same
                    // kind as that test. Other errors, such as EXDEV for a target on another file
                    // system, count as a failed move.
                    auto kind = error == EEXIST ? Error::Kind::fileExists : Error::Kind::failedMovingFile;
                    moveFailure = Result<std::filesystem::path>::failure(
                        Error(kind, std::make_exception_ptr(systemError("Could not move the script", from, error))));
                    coordinator.cancel();
                    return;
                }
                // A text a full disk refused waits in the script's sidecar: it follows the
                // script, or a script given the old name later would be handed it. A
                // sidecar already under the new name was left by a script deleted since
                // (nothing was there to move onto): it must not be taken for a save of
                // this one, whose file keeps the time of its last save.
                if (::rename(RecoverableSave::sidecarURL(from).c_str(), RecoverableSave::sidecarURL(to).c_str()) != 0)
                    ::unlink(RecoverableSave::sidecarURL(to).c_str());
                // Reached whether or not there was a sidecar: its move is not checked, as the
                // script itself is already in place.
                coordinator.itemAtURLDidMove(oldFileURL_, newFileURL_);
            });
    } catch (...) {
        // A failure of the move takes precedence over whatever the coordinator throws after being
        // cancelled; otherwise the exception is a coordination failure.
        if (!moveFailure) {
            result_.set(Result<std::filesystem::path>::failure(Error(Error::Kind::failedCoordinating, std::current_exception())));
            return;
        }
    }
    if (moveFailure) {
        result_.set(*moveFailure);
        return;
    }
    result_.set(Result<std::filesystem::path>::success(newFileURL_));
}

// Delete

DeleteScriptDocumentOperation::DeleteScriptDocumentOperation(std::filesystem::path fileURL)
    : fileURL_(std::move(fileURL)),
      result_(Result<platform::Nothing>::failure(
          DeleteScriptDocumentOperationError(DeleteScriptDocumentOperationError::Kind::uninitialized))) {}

void DeleteScriptDocumentOperation::main() {
    // Serves as both flag and text: while it is empty the deletion counts as successful.
    std::optional<std::string> failure;
    std::error_code ignored;
    // The access lasts until the end of the whole if statement, so it covers the trashing, the
    // removal and the final check. A script that is already gone skips the block and is reported
    // as deleted.
    if (platform::SecurityScopedAccess access(fileURL_); std::filesystem::symlink_status(fileURL_, ignored).type() != std::filesystem::file_type::not_found) {
        auto file = adoptGRef(g_file_new_for_path(fileURL_.c_str()));
        GError* trashError = nullptr;
        if (!g_file_trash(file.get(), nullptr, &trashError)) {
            // Without a usable trash the script is removed for good; a deletion is never
            // reported done while the file is still there.
            GErrorPtr owned(trashError);
            std::error_code removeError;
            std::filesystem::remove_all(fileURL_, removeError);
            // Joins both reasons, the trash's first, as in "no trash here; Permission denied".
            if (removeError) failure = std::string(owned ? owned->message : "") + "; " + removeError.message();
        }
        // Looks at the disk again instead of relying on the calls' answers.
        if (!failure && std::filesystem::symlink_status(fileURL_, ignored).type() != std::filesystem::file_type::not_found)
            failure = "the file is still there";
    }
    // A text that waited for room belonged to the deleted script, not to a later one of its name.
    if (!failure) std::filesystem::remove(RecoverableSave::sidecarURL(fileURL_), ignored);
    if (failure) {
        DeleteScriptDocumentOperationError error(DeleteScriptDocumentOperationError::Kind::failedRemovingFile, *failure);
        std::cout << error.what() << std::endl;
        result_.set(Result<platform::Nothing>::failure(error));
        return;
    }
    result_.set(Result<platform::Nothing>::success({}));
}

}  // namespace velmora
