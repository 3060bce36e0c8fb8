// A user-defaults suite file, which every process of the app reads and any of them (or
// a damaged disk) may have written: every reader over every key, then a write of
// another key, which carries every value read back into the file.

#include "fuzz/FuzzSupport.h"
#include "platform/UserDefaults.h"

using namespace velmora;
using platform::UserDefaults;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateHome();
    UserDefaults suite("fuzz-suite");
    // A new file each time: a rewrite in place could keep the size and time the suite
    // remembers of the last read.
    std::filesystem::remove(suite.filePath());
    fuzz::writeFile(suite.filePath(), fuzz::asText(data, size));

    for (const auto& [key, value] : suite.dictionaryRepresentation()) {
        suite.object(key);
        suite.string(key);
        suite.stringArray(key);
        suite.array(key);
        suite.dictionary(key);
        suite.data(key);
        suite.date(key);
        suite.boolean(key);
        suite.integer(key);
        suite.doubleValue(key);
        value.isNumber();
        value.numberAsDouble();
    }
    suite.set("fuzz-written", std::int64_t(1));
    if (suite.integer("fuzz-written") != 1) fuzz::invariantBroken("a written value did not read back");
    return 0;
}
