// The comment header at the top of a script file, read from any file the user opens or
// syncs: through the line reader over the file (as listings and the editor read it)
// and from the whole text (as a document load reads it). A header that decodes must
// come back the same after it is written again in front of the body.

#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/StreamReader.h"
#include "fuzz/FuzzSupport.h"

#include <stdexcept>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& home = fuzz::privateHome();
    std::string text(fuzz::asText(data, size));

    auto file = home / "header.js";
    fuzz::writeFile(file, text);
    try {
        FileVariablesManager::readVariables(file);
    } catch (const StreamReaderError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }

    FileVariablesManager::scriptBody(text);
    FileVariablesWithBody decoded;
    try {
        decoded = FileVariablesManager::fileVariablesWithBody(text);
    } catch (const FileVariablesManagerError&) {
        return 0;
    }
    auto rewritten = FileVariablesManager::header(*decoded.fileVariables) + decoded.body;
    auto again = FileVariablesManager::fileVariablesWithBody(rewritten);
    if (!(*again.fileVariables == *decoded.fileVariables)) fuzz::invariantBroken("the header changed when written again");
    if (again.body != decoded.body) fuzz::invariantBroken("the body changed when the header was written again");
    return 0;
}
