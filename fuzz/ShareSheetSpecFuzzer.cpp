// The specification the share-sheet process leaves for the app (ActionExtension/
// spec.json beside copies of the shared files), decoded by the app on its coder queue.
// Seeds name the shared folder as @FOLDER@, since its location differs per run; a text
// file and a one-pixel image wait there for seeds that point at them.

#include "VelmoraKit/runcontexts/ScriptInputItemCoder.h"
#include "fuzz/FuzzSupport.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <glib.h>

using namespace velmora;

namespace {

struct Delegate : ScriptInputItemCoderDelegate {
    bool finished = false;
    void scriptInputItemCoderDidDecode(ScriptInputItemCoder&, const std::vector<ScriptInputItem>&) override {
        finished = true;
    }
    void scriptInputItemCoderFailedDecoding(ScriptInputItemCoder&, const ScriptInputItemCoderError&) override {
        finished = true;
    }
};

constexpr char onePixelPNG[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff"
    "\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

std::string replacingFolder(std::string text, const std::string& folderURL) {
    static const std::string marker = "@FOLDER@";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + folderURL.size()))
        text.replace(at, marker.size(), folderURL);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateHome();
    auto folder = ScriptInputItemCoder::folder();
    static const std::string folderURL = [&] {
        std::filesystem::create_directories(folder);
        GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
        return std::string(uri.get());
    }();
    fuzz::writeFile(folder / "shared.txt", "shared text");
    fuzz::writeFile(folder / "image.png", std::string_view(onePixelPNG, sizeof onePixelPNG - 1));
    fuzz::writeFile(folder / "spec.json", replacingFolder(std::string(fuzz::asText(data, size)), folderURL));

    auto delegate = std::make_shared<Delegate>();
    auto coder = ScriptInputItemCoder::create();
    coder->delegate = delegate;
    coder->decode();
    if (!platform::MainQueue::runUntil([&] { return delegate->finished; }, 10000))
        fuzz::invariantBroken("decoding the shared items never finished");
    return 0;
}
