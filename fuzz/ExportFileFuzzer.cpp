// The export file of one script (".velmora"), opened from anywhere or downloaded: the
// decoder, the coder that reads it from disk, and the import that turns it into a
// script file, which must land directly in the scripts folder whatever the name says.

#include "VelmoraKit/storage/ImportVelmoraFileOperation.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/storage/VelmoraFile.h"
#include "fuzz/FuzzSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& home = fuzz::privateHome();
    std::string bytes(fuzz::asText(data, size));

    auto file = home / "shared.velmora";
    fuzz::writeFile(file, bytes);
    try {
        VelmoraFileCoder::create()->decodeVelmoraFile(file);
    } catch (const VelmoraFileDecodingError&) {
    } catch (const VelmoraFileCoderError&) {
    }

    VelmoraFile decoded;
    try {
        decoded = VelmoraFile::decode(bytes);
    } catch (const VelmoraFileDecodingError&) {
        return 0;
    }
    decoded.icon.color();
    decoded.icon.glyph();
    // Writing it again must give a file that reads back as the same record.
    if (!(VelmoraFile::decode(decoded.encoded()) == decoded)) fuzz::invariantBroken("an export file changed when written again");

    auto scripts = ScriptDocumentLocator::preferredDirectoryURL();
    auto import = std::make_shared<ImportVelmoraFileOperation>(file);
    import->start();
    auto result = import->result();
    if (result.isSuccess()) {
        auto location = result.value()->fileURL();
        if (location.parent_path() != scripts) fuzz::invariantBroken("an import wrote outside the scripts folder");
        std::filesystem::remove(location);
    }
    return 0;
}
