/*
 * Checks a list model whose items stand for places in a grid rather than for scripts. `show` swaps
 * the scripts behind the places and changes the model only at its end, by the difference in count,
 * so places that remain keep their objects. What a place shows is read through `entry`, and
 * `position` leads from an item back to its index. A new set of equal size therefore emits
 * nothing, and a listener to items-changed alone would not hear of it.
 */
#include "Velmora/scriptlist/model/ScriptGridPlaces.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

FileRepresentationPtr script(std::int64_t id)
{
    return std::make_shared<FileRepresentation>(id, std::nullopt, "/scripts/" + std::to_string(id) + ".js", nullptr);
}

// Every items-changed the model emits, as the grid would hear them.
struct Recorder {
    // Kept in the order of emission, so a change sent as two signals fails the comparison even if
    // the final count is right.
    std::vector<ScriptGridSplice> splices;
    static void changed(GListModel*, guint position, guint removed, guint added, gpointer data)
    {
        // The last argument is the `Recorder` given to `g_signal_connect`, passed back untyped.
        static_cast<Recorder*>(data)->splices.push_back({position, removed, added});
    }
};

std::vector<FileRepresentationPtr> scripts(std::int64_t first, std::size_t count)
{
    std::vector<FileRepresentationPtr> list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(script(first + static_cast<std::int64_t>(i)));
    return list;
}

TEST(ScriptGridPlaces, OneKeystrokeIsAtMostOneSpliceAtTheEnd)
{
    struct Case {
        const char* name;
        std::size_t before, after;
        std::vector<ScriptGridSplice> splices;
    };
    const Case cases[] = {
        {"a search narrows 10,000 to 2,300", 10000, 2300, {{2300, 7700, 0}}},
        {"clearing grows back", 2300, 10001, {{2300, 0, 7701}}},
        {"the same count with other scripts", 500, 500, {}},
        {"nothing matches", 40, 0, {{0, 40, 0}}},
        {"the first results", 0, 3, {{0, 0, 3}}},
        {"empty stays empty", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptGridPlaces places;
        // Filled before the recorder is connected, so this first growth is not among the recorded
        // splices.
        places.show(scripts(1, c.before));
        Recorder recorder;
        g_signal_connect(places.listModel(), "items-changed", G_CALLBACK(&Recorder::changed), &recorder);
        // Other scripts than before, so a model that replaced items would show it.
        const auto returned = places.show(scripts(100000, c.after));
        // Narrowing from 10000 to 2300 keeps the first 2300 places and removes 7700 at position
        // 2300; growing from 2300 to 10001 adds 7701 at that same position.
        EXPECT_EQ(recorder.splices, c.splices);
        // `show` also returns the splice it emitted, and an empty optional when the count did not
        // change.
        EXPECT_EQ(returned.has_value(), !c.splices.empty());
        if (returned && !c.splices.empty()) {
            EXPECT_EQ(*returned, c.splices.front());
        }
        EXPECT_EQ(places.count(), c.after);
        EXPECT_EQ(g_list_model_get_n_items(places.listModel()), c.after);
        if (c.after > 0) {
            EXPECT_EQ(places.entry(0)->documentIdentifier(), 100000);
            // The last identifier is 100000 + count - 1, so both ends show that the new scripts
            // are in place even where no signal was sent.
            EXPECT_EQ(places.entry(c.after - 1)->documentIdentifier(), 100000 + std::int64_t(c.after) - 1);
        }
    }
}

TEST(ScriptGridPlaces, APlaceIsTheSameItemWhateverItShows)
{
    ScriptGridPlaces places;
    places.show(scripts(1, 5));
    GObject* before[5];
    for (guint i = 0; i < 5; ++i) {
        // `g_list_model_get_item` hands over a reference, released at the end of the test. Holding
        // it also keeps the address from being reused, so equal pointers below really mean the
        // same object.
        before[i] = G_OBJECT(g_list_model_get_item(places.listModel(), i));
        EXPECT_EQ(ScriptGridPlaces::position(before[i]), i);
    }
    // Five places shrink to three, and a null entry takes up a place like any script.
    places.show({script(9), nullptr, script(7)});
    for (guint i = 0; i < 3; ++i) {
        GObject* now = G_OBJECT(g_list_model_get_item(places.listModel(), i));
        EXPECT_EQ(now, before[i]) << i;
        g_object_unref(now);
    }
    EXPECT_EQ(places.entry(0)->documentIdentifier(), 9);
    EXPECT_EQ(places.entry(1), nullptr);  // the gallery hint
    EXPECT_EQ(places.entry(2)->documentIdentifier(), 7);
    // Past the end: no item, no entry, never a crash.
    EXPECT_EQ(g_list_model_get_item(places.listModel(), 3), nullptr);
    // The largest guint catches a bounds check written as position + 1, which would wrap to 0 and
    // pass.
    EXPECT_EQ(g_list_model_get_item(places.listModel(), G_MAXUINT), nullptr);
    EXPECT_EQ(places.entry(3), nullptr);
    // A place that comes back is the object it was.
    places.show(scripts(20, 5));
    GObject* again = G_OBJECT(g_list_model_get_item(places.listModel(), 4));
    EXPECT_EQ(again, before[4]);
    g_object_unref(again);
    for (auto* object : before)
        g_object_unref(object);
}

TEST(ScriptGridPlaces, OnlyItsOwnItemsHaveAPositionAndItOutlivesItsHolder)
{
    GObject* other = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    EXPECT_EQ(ScriptGridPlaces::position(other), std::nullopt);
    EXPECT_EQ(ScriptGridPlaces::position(nullptr), std::nullopt);
    g_object_unref(other);

    GListModel* kept;
    {
        ScriptGridPlaces places;
        places.show(scripts(1, 2));
        // The extra reference is what keeps the model alive once `places` is destroyed at the end
        // of this block.
        kept = G_LIST_MODEL(g_object_ref(places.listModel()));
    }
    // A view holding the model after the screen went still reads a whole list.
    EXPECT_EQ(g_list_model_get_n_items(kept), 2u);
    GObject* item = G_OBJECT(g_list_model_get_item(kept, 1));
    // `position` is static and needs only the item, so it still answers when no `ScriptGridPlaces`
    // is left.
    EXPECT_EQ(ScriptGridPlaces::position(item), 1u);
    g_object_unref(item);
    g_object_unref(kept);
}

}  // namespace
}  // namespace velmora
