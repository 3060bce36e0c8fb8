// What a contact holds is released once its last holder went, whichever thread it goes on.

#include "VelmoraKit/bridges/pim/ContactBridges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace velmora;

namespace {

bool allReleasedWithin(const std::vector<std::weak_ptr<ContactItem>>& watched, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (std::all_of(watched.begin(), watched.end(), [](const auto& w) { return w.expired(); })) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

// The script objects of a run go together at its end, or one by one before it; each
// wave must be released in full, also one that comes while an earlier one is going.
TEST(PimValuesContactRelease, RecordsGoOnceTheirLastScriptObjectWent) {
    struct Case {
        const char* name;
        std::vector<size_t> waves;
    };
    const Case cases[] = {
        {"one contact", {1}},
        {"a run's thousand at once", {1000}},
        {"waves one after another", {3, 1, 500, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const size_t count : c.waves) {
            std::vector<std::weak_ptr<ContactItem>> watched;
            std::shared_ptr<ContactItem> heldElsewhere;
            {
                std::vector<std::shared_ptr<ContactBridge>> objects;
                for (size_t i = 0; i < count; ++i) {
                    auto item = std::make_shared<ContactItem>(ContactRecord::makeNew());
                    item->with([&](ContactRecord& r) { r.givenName = "Contact " + std::to_string(i); });
                    watched.push_back(item);
                    objects.push_back(std::make_shared<ContactBridge>(std::move(item)));
                }
                // A queued change holds its contact beyond the script object.
                heldElsewhere = objects.front()->backingContact;
            }
            EXPECT_EQ(heldElsewhere->snapshot().givenName, "Contact 0");
            heldElsewhere.reset();
            EXPECT_TRUE(allReleasedWithin(watched, std::chrono::seconds(10))) << count << " contacts";
        }
    }
}
