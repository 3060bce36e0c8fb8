/*
 * Answers the widget configuration's request for script choices and creates file bookmarks for
 * Siri runs. Choices come from listing a folder and turning each file into an option with a name
 * and, where possible, an icon. A bookmark passes through resolving the name and location and then
 * through handling, which checks both again. Results and errors reach the caller through
 * completions, called before each method returns.
 */
#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"

#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/runcontexts/ScriptNameOptions.h"
#include "VelmoraKit/storage/FileBookmarksStore.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/icons/IconRenderer.h"

#include <cmath>
#include <cstdio>

namespace velmora::intents {

// --- widget configuration ---------------------------------------------------------

void RunScriptWidgetConfigurationIntentHandler::provideScriptFileOptionsCollection(
    const RunScriptWidgetConfigurationIntent&, const OptionsCompletion& completion) {
    // Without an iCloud documents folder the app group's folder is listed instead; the two are not
    // merged.
    auto cloud = FileManagerLocations::iCloudDocumentsURL();
    provideScriptFileOptionsCollection(cloud ? *cloud : FileManagerLocations::appGroupDocumentsURL(), completion);
}

// Answers with either options or an error text, the other being nullopt. An empty folder listing
// is a success with an empty vector, not an error.
void RunScriptWidgetConfigurationIntentHandler::provideScriptFileOptionsCollection(
    const std::filesystem::path& scriptsFolder, const OptionsCompletion& completion) {
    FileRepresentationList files;
    try {
        files = offeredScripts(scriptsFolder);
    } catch (const std::exception& error) {
        completion(std::nullopt, std::string(error.what()));
        return;
    }
    std::vector<ScriptFileOption> options;
    options.reserve(files.size());
    for (const auto& file : files) options.push_back(makeScriptFile(*file));
    // This call stands outside the try, so an exception thrown by the completion is not answered
    // with a second call.
    completion(std::move(options), std::nullopt);
}

ScriptFileOption RunScriptWidgetConfigurationIntentHandler::makeScriptFile(const FileRepresentation& file,
                                                                           double screenScale) {
    // Sizes are multiplied here because the renderer is given no scale: at a screenScale of 2 the
    // side is 60 and the corner radius 16.
    double side = 30 * screenScale;
    auto variables = file.fileVariables();
    ScriptFileOption option;
    std::string name = file.fileName();
    // The name shown is text; the identifier and the file name keep the bytes that find it.
    option.scriptFile = ScriptFile{name, file.shownName(), name};
    // A file without variables has no colour or glyph to draw, so its option keeps an empty image
    // and is still offered.
    if (variables) {
        IconRenderer renderer;
        option.image = renderer.render(variables->iconColor().lightComponents, variables->iconGlyph().unicode(),
                                       IconRenderer::Size{side, side}, 8 * screenScale, 0.6);
    }
    return option;
}

// --- file bookmarks ---------------------------------------------------------------

void CreateFileBookmarkIntentHandler::resolveName(const CreateFileBookmarkIntent& intent,
                                                  const std::function<void(NameResolution)>& completion) {
    // The name is taken exactly as given: not trimmed, and neither emptiness nor an
    // existing bookmark of that name is refused here.
    if (intent.name) completion({ResolutionResult::success, *intent.name, 0});
    else completion({ResolutionResult::unsupported, {}, 1});
}

void CreateFileBookmarkIntentHandler::resolveLocation(const CreateFileBookmarkIntent& intent,
                                                      const std::function<void(LocationResolution)>& completion) {
    // A location is not enough by itself: one without a file URL is unsupported too, with reason
    // 1, since the bookmark is made from that URL.
    if (intent.location && intent.location->fileURL) completion({ResolutionResult::success, intent.location, 0});
    else completion({ResolutionResult::unsupported, std::nullopt, 1});
}

void CreateFileBookmarkIntentHandler::handle(const CreateFileBookmarkIntent& intent,
                                             const std::function<void(int)>& completion) {
    // Resolution guarantees both; a call without them fails rather than storing nothing.
    if (!intent.name || !intent.location || !intent.location->fileURL) {
        completion(5);
        return;
    }
    FileBookmarksStore store;
    // Creating and storing share one try, so a failure in either step answers 5. The bookmark is
    // stored under the intent's name with siriIntent as its source.
    try {
        auto data = store.createBookmark(*intent.location->fileURL);
        store.setBookmark(data, *intent.name, FileBookmarkSource::siriIntent);
    } catch (const std::exception& error) {
        // The reason goes to stderr because the completion carries only a number.
        std::fprintf(stderr, "Cannot create a bookmark for %s: %s\n", intent.location->fileURL->c_str(), error.what());
        completion(5);
        return;
    }
    // Outside the try for the same reason as the script options: an exception from the completion
    // must not lead to a second answer of 5.
    completion(4);
}

}  // namespace velmora::intents
