#include "VelmoraKit/intents/SiriUISpecificationManager.h"

#include "VelmoraKit/core/SharedContainer.h"
#include "VelmoraKit/core/WidgetCoding.h"
#include "VelmoraKit/intents/BoundedJSON.h"
#include "platform/GRef.h"
#include "platform/FileDescriptor.h"

#include <gio/gio.h>

namespace velmora::intents {

std::filesystem::path SiriUISpecificationManager::fileLocation() {
    return SharedContainer::libraryDirectory() / "siri_ui_specification";
}

void SiriUISpecificationManager::write(SiriUISpecification specification, WriteCompletion completion) {
    queue_.async([specification = std::move(specification), completion = std::move(completion)] {
        std::string text;
        try {
            text = specification.toJSON().dump();
        } catch (const std::exception& error) {
            if (completion) completion(std::string(error.what()));
            return;
        }
        // Written to a temporary file and renamed over the old one: a reader in another
        // process sees the old file or the whole new one.
        GErrorHolder error;
        bool ok = g_file_set_contents(fileLocation().c_str(), text.data(), static_cast<gssize>(text.size()), error.out());
        std::optional<std::string> message;
        if (!ok) message = error.message("The file could not be written.");
        if (completion) completion(message);
    });
}

void SiriUISpecificationManager::read(ReadCompletion completion) {
    queue_.async([completion = std::move(completion)] {
        std::string contents;
        try {
            contents = platform::readWholeFile(fileLocation());
        } catch (const std::filesystem::filesystem_error& error) {
            // The usual case: every result is shown once, and nothing ran since.
            if (error.code() == std::errc::no_such_file_or_directory)
                return completion(std::string(kNothingStoredMessage));
            completion(std::string(error.what()));
            return;
        } catch (const std::exception& error) {
            completion(std::string(error.what()));
            return;
        }
        // The stored file is outside input. A widget inside it may nest as deep as widget
        // data may (two levels per stack and the values inside an element), plus the
        // specification's own levels around it.
        constexpr int maxNesting = 2 * kMaxWidgetNesting + 16 + 2;
        std::optional<nlohmann::json> object;
        try {
            object = parseBoundedJSON(contents, maxNesting);
        } catch (const JSONNestingError& nesting) {
            return completion(std::string(nesting.what()));
        }
        if (!object) return completion(std::string("The data couldn't be read because it isn't in the correct format."));
        try {
            completion(SiriUISpecification::fromJSON(*object));
        } catch (const SiriUISpecificationError& decodeError) {
            completion(std::string(decodeError.what()));
        }
    });
}

void SiriUISpecificationManager::remove(RemoveCompletion completion) {
    queue_.async([completion = std::move(completion)] {
        auto file = adoptGRef(g_file_new_for_path(fileLocation().c_str()));
        GErrorHolder error;
        bool ok = g_file_delete(file.get(), nullptr, error.out());
        std::optional<std::string> message;
        if (!ok) message = error.message("The file could not be removed.");
        if (completion) completion(message);
    });
}

}  // namespace velmora::intents
