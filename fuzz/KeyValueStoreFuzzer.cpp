// The cloud key-value store file, which other devices and processes write: reloaded
// from disk, every key read, then one key written, which rewrites the whole file. The
// input's bytes also go in as a key and as a text value, as any text a script stores
// may be.

#include "fuzz/FuzzSupport.h"
#include "platform/AppGroup.h"
#include "platform/Ubiquity.h"

using namespace velmora;
using platform::UbiquitousKeyValueStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateHome();
    std::filesystem::create_directories(platform::AppGroup::containerURL() / "Cloud");
    auto file = UbiquitousKeyValueStore::storageURL();
    if (!file) fuzz::invariantBroken("the cloud container is missing");
    std::string text(fuzz::asText(data, size));
    fuzz::writeFile(*file, text);

    auto& store = UbiquitousKeyValueStore::defaultStore();
    store.synchronize();
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_object())
        for (const auto& [key, value] : parsed.items()) store.object(key);

    store.set("fuzz-written", 1);
    try {
        // A key that is no text is refused; anything else must be stored.
        store.set(text, text);
        store.object(text);
        store.remove(text);
    } catch (const platform::UbiquitousKeyValueStoreError&) {
    }
    return 0;
}
