#pragma once
// `velmora --share FILE|URI|TEXT…`: the items a file manager or another program shares
// with the app, turned into the share-sheet inputs of a run the same way the share
// sheet's items are (the extractor of run inputs), in the order given.
//
// A local file (an existing path or a file: URI naming one) is a file item; its file
// URL is not also handed on as a URL. A picture file is an image as well, so scripts
// that take images are offered it; each script gets only the kinds it takes
// (`inputsAcceptedBy`). Any other text with a scheme is a URL, kept exactly as typed,
// and any other text is shared as text. A file: URI that names no file, an empty
// argument and bytes that are no text are refused.

#include "VelmoraKit/runcontexts/ScriptInputItemExtractor.h"

#include <functional>
#include <optional>
#include <set>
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

// The kinds among the inputs: what a script must take to be offered them.
std::set<ActionExtensionInput> inputKinds(const std::vector<ScriptInputItem>& inputs);
// The inputs of the kinds a script takes, in order.
std::vector<ScriptInputItem> inputsAcceptedBy(const std::vector<ScriptInputItem>& inputs,
                                              const std::vector<ActionExtensionInput>& kinds);

}  // namespace velmora
