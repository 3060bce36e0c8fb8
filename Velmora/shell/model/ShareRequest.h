#pragma once
// `velmora --share FILE|URI…`: the items a file manager or another program shares with
// the app, turned into the share-sheet inputs of a run the same way the share sheet's
// items are (the extractor of run inputs), in the order given.
//
// A local file is a file item only: an existing path or a file: URI naming one. Its
// file URL is not also handed on as a URL. Any other text with a scheme is a URL,
// kept exactly as typed. Anything else (a missing file, a text without a scheme) is
// refused, so a typo never runs a script on nothing.

#include "VelmoraKit/runcontexts/ScriptInputItemExtractor.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ShareItems {
    std::vector<ExtensionItem> items;  // one attachment per argument
    std::optional<std::string> error;  // the first argument that is neither file nor URL
};

// `cwd` resolves relative file names.
ShareItems shareItemsFromArguments(const std::vector<std::string>& arguments, const std::string& cwd);

// Runs the extractor over the items; `done` hears the inputs or the error text. The
// extractor reports on the thread of the last load, which for these items is the caller's.
void extractShareInputs(const std::vector<ExtensionItem>& items,
                        std::function<void(std::optional<std::vector<ScriptInputItem>> inputs, std::string error)> done);

}  // namespace velmora
