// The thumbnailer of script export files (".velmora"): draws the script's icon (its
// colour and glyph, from the file) as a square PNG for the file manager, headless.
//
//   velmora-thumbnails -s SIZE INPUT OUTPUT
//
// The file manager runs it through the installed "velmora.thumbnailer" entry, often in
// a sandbox that sees only system folders: the icon font is registered from the file
// installed beside the program before anything is drawn. Input comes from anywhere, so
// at most 4 MiB of it is read; a file that is larger, unreadable or no export file is
// refused with exit 1 and one line on standard error, and nothing is written. The PNG
// replaces OUTPUT whole or not at all.

#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/icons/IconRenderer.h"
#include "VelmoraKit/storage/VelmoraFile.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"
#include "platform/ProgramOptions.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

using namespace velmora;

namespace {

constexpr const char* kProgram = "velmora-thumbnails";
constexpr const char* kUsage =
    "usage: velmora-thumbnails -s SIZE INPUT OUTPUT\n\n"
    "Draws the script icon of the export file INPUT (.velmora) as a PNG of SIZE×SIZE pixels\n"
    "into OUTPUT. Exits 1, writing nothing, when INPUT is larger than 4 MiB, cannot be read or\n"
    "is no export file; 2 for wrong arguments.\n\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";

// An export file holds one script; a thumbnail never needs more than this of a file.
constexpr std::size_t kMaximumInputSize = std::size_t(4) << 20;
// Larger than any thumbnail a file manager asks for (up to 1024), small enough that a
// wrong size cannot make a huge image.
constexpr long kMaximumSize = 4096;

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

std::optional<long> parseSize(const char* text) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kMaximumSize) return std::nullopt;
    return value;
}

// The file's bytes, or a reason. A file past the limit is refused by its size before a
// byte is read, and again by what reading finds (a device or a growing file); a FIFO
// given that name is refused without waiting for a writer.
std::optional<std::string> readInput(const std::string& path, std::string& reason) {
    try {
        return platform::readWholeFile(path, kMaximumInputSize);
    } catch (const platform::NotRegularFileError&) {
        reason = path + " is not a regular file";
    } catch (const platform::FileTooLargeError&) {
        reason = path + " is larger than 4 MiB";
    } catch (const std::filesystem::filesystem_error& error) {
        reason = "cannot read " + path + ": " + error.code().message();
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        if (auto status = platform::answerProgramOption(argv[1], kProgram, kUsage)) return *status;
    std::optional<long> size;
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-s" && i + 1 < argc) {
            size = parseSize(argv[++i]);
            if (!size) return fail(2, std::string("the size must be a whole number from 1 to ") + std::to_string(kMaximumSize));
        } else if (!input) {
            input = argv[i];
        } else if (!output) {
            output = argv[i];
        } else {
            return fail(2, std::string("unexpected argument ") + argv[i] + "\n" + kUsage);
        }
    }
    if (!size || !input || !output) return fail(2, std::string("missing arguments\n") + kUsage);

    // Before pango lays out the first glyph; in a sandbox without the app's share
    // folder the glyph falls back to another face and the tile is still drawn.
    registerIconFonts();

    std::string reason;
    auto bytes = readInput(input, reason);
    if (!bytes) return fail(1, reason);
    VelmoraFile file;
    try {
        file = VelmoraFile::decode(*bytes);
    } catch (const std::exception& error) {
        return fail(1, std::string(input) + " is no script export file: " + error.what());
    }
    const double side = double(*size);
    auto png = IconRenderer().renderPNG(file.icon.color().lightComponents, file.icon.glyph().unicode(), {side, side},
                                        0, 0.65);
    if (!png) return fail(1, "cannot draw the icon of " + std::string(input));
    GErrorHolder error;
    // Written beside OUTPUT and renamed over it: a reader never sees part of a PNG.
    if (!g_file_set_contents(output, reinterpret_cast<const char*>(png->data()), gssize(png->size()), error.out()))
        return fail(1, "cannot write " + std::string(output) + ": " + error.message());
    return 0;
}
