#include "desktop/services/SpotlightIndexer.h"

#include "desktop/services/UserActivity.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/icons/IconRenderer.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

namespace velmora {

namespace {

constexpr const char* kIndexFile = "index.json";

}  // namespace

std::filesystem::path SearchIndex::defaultFolder() {
    return FileManagerLocations::appGroupContainerURL() / "Library" / "SearchIndex";
}

SearchIndex::SearchIndex(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::vector<SearchableItem> SearchIndex::items() const {
    std::ifstream in(folder_ / kIndexFile, std::ios::binary);
    if (!in) return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto json = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) return {};
    // A member of another kind reads as missing: `value()` threw the JSON library's type
    // error, and the search provider reads the index inside a D-Bus call.
    auto text = [](const nlohmann::json& entry, const char* key) {
        auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::vector<SearchableItem> items;
    for (const auto& entry : json) {
        if (!entry.is_object()) continue;
        SearchableItem item;
        item.uniqueIdentifier = text(entry, "uniqueIdentifier");
        item.domainIdentifier = text(entry, "domainIdentifier");
        item.title = text(entry, "title");
        if (entry.contains("thumbnail") && entry["thumbnail"].is_string())
            item.thumbnail = folder_ / entry["thumbnail"].get<std::string>();
        if (!item.uniqueIdentifier.empty()) items.push_back(std::move(item));
    }
    return items;
}

void SearchIndex::deleteAllItems() {
    if (!std::filesystem::exists(folder_)) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove_all(entry.path());
}

void SearchIndex::indexItems(const std::vector<SearchableItem>& items) {
    std::filesystem::create_directories(folder_);
    nlohmann::json json = nlohmann::json::array();
    for (const auto& item : items) {
        nlohmann::json entry{{"uniqueIdentifier", item.uniqueIdentifier},
                             {"domainIdentifier", item.domainIdentifier},
                             {"title", item.title}};
        // Thumbnails are stored by file name only: the index never points outside its folder.
        if (item.thumbnail) entry["thumbnail"] = item.thumbnail->filename().string();
        json.push_back(std::move(entry));
    }
    std::string text = json.dump();
    GErrorHolder error;
    if (!g_file_set_contents((folder_ / kIndexFile).c_str(), text.data(), static_cast<gssize>(text.size()), error.out()))
        throw std::runtime_error(error.message());
}

std::string SpotlightIndexer::scriptDomain() {
    return platform::BundleInfo::bundleIdentifier() + ".SpotlightIndexer.ScriptDomain";
}

SpotlightIndexer::SpotlightIndexer(SearchIndex index)
    : index_(std::move(index)), queue_(1, platform::BundleInfo::bundleIdentifier() + ".SpotlightIndexer") {}

SpotlightIndexer::~SpotlightIndexer() { queue_.waitUntilAllOperationsAreFinished(); }

SpotlightIndexer::ScriptSnapshot SpotlightIndexer::snapshot(const FileRepresentation& file) {
    // The index is JSON, UTF-8 only: one name that is no text failed it for every script.
    ScriptSnapshot script{file.documentIdentifier(), shownNameWithVisibleControls(file.fileName()), {0, 0, 0, 1}, {}};
    if (auto variables = file.fileVariables()) {
        script.iconColor = variables->iconColor().lightComponents;
        script.glyphUnicode = std::string(variables->iconGlyph().unicode());
    }
    return script;
}

SearchableItem SpotlightIndexer::makeSearchableItem(const ScriptSnapshot& script) const {
    SearchableItem item{searchItemIdentifier(script.documentIdentifier), scriptDomain(), script.fileName, std::nullopt};
    IconRenderer renderer;
    if (auto png = renderer.renderPNG(script.iconColor, script.glyphUnicode, {180, 180}, 0, 0.65)) {
        auto path = index_.folder() / (item.uniqueIdentifier + ".png");
        // A folder that cannot be made (a read-only or full disk) leaves the item without
        // a thumbnail; writing the index says why.
        std::error_code ignored;
        std::filesystem::create_directories(index_.folder(), ignored);
        if (g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(png->data()), static_cast<gssize>(png->size()), nullptr))
            item.thumbnail = path;
    }
    return item;
}

void SpotlightIndexer::reindex(const std::vector<FileRepresentationPtr>& fileRepresentations) {
    // What the items need is read here, on the caller's thread: the scripts' records
    // may change on the main thread while the queue works.
    std::vector<ScriptSnapshot> scripts;
    for (const auto& file : fileRepresentations)
        if (file) scripts.push_back(snapshot(*file));
    queue_.addOperation([this, scripts = std::move(scripts)] {
        try {
            index_.deleteAllItems();
        } catch (const std::exception& error) {
            std::cerr << "velmora: failed deleting the search index: " << error.what() << '\n';
            return;
        }
        std::vector<SearchableItem> items;
        for (const auto& script : scripts) items.push_back(makeSearchableItem(script));
        try {
            index_.indexItems(items);
        } catch (const std::exception& error) {
            std::cerr << "velmora: failed indexing the scripts: " << error.what() << '\n';
        }
    });
}

void SpotlightIndexer::waitUntilIdle() { queue_.waitUntilAllOperationsAreFinished(); }

}  // namespace velmora
