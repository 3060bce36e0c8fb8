#pragma once
// A source of script files for the list watcher: the app group's folder or the cloud
// folder. A started provider reports its first list and every later change through its
// delegate.

#include "VelmoraKit/storage/FileRepresentation.h"

#include <memory>

namespace velmora {

class FileRepresentationProvider;

class FileRepresentationProviderDelegate {
public:
    virtual ~FileRepresentationProviderDelegate() = default;
    virtual void fileRepresentationProviderDidUpdate(FileRepresentationProvider& provider) = 0;
    // The folder could not be listed; `reason` says why, as a user reads it. The list
    // stays as it was.
    virtual void fileRepresentationProviderDidFail(FileRepresentationProvider&, const std::string& /*reason*/) {}
};

class FileRepresentationProvider {
public:
    virtual ~FileRepresentationProvider() = default;
    virtual void setDelegate(std::weak_ptr<FileRepresentationProviderDelegate> delegate) = 0;
    // The latest list, in the provider's own order.
    virtual FileRepresentationList fileRepresentations() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The records of the files of `urls` that are scripts, in order. A file whose record
// cannot be built (a folder named like a script, an unreadable file without a header) is
// skipped and reported on standard output instead of failing the whole list; the
// skipped files and their errors are handed back in `skipped` when asked for.
FileRepresentationList buildFileRepresentations(const std::vector<std::filesystem::path>& urls,
                                                std::vector<std::pair<std::filesystem::path, std::string>>* skipped = nullptr);

}  // namespace velmora
