/*
 * Turns a JSON tree into what a previewer displays and shares. Each conversion visits the entity's
 * variant: leaves become text directly, while lists become either compact JSON, through a check
 * and a copy into an nlohmann tree, or rows made one at a time by JSONPreviewRows. Rows and child
 * pointers refer into the caller's tree rather than copying it, so that tree has to stay alive and
 * unchanged while they are used.
 */
#include "Velmora/apprun/model/JSONPreviewModel.h"

#include "VelmoraKit/localization/Localizable.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <iterator>

namespace velmora {

namespace {

// Merges several lambdas into one callable, so std::visit picks the branch by the type the variant
// holds. The branches of one visit must all return the same type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Looks through the whole tree for a nan or an infinity, stopping at the first. The check comes
// before writing because nlohmann's dump does not fail on such numbers but writes them as null,
// which would silently change the shared data.
bool writable(const JSONPreviewEntity& entity) {
    return std::visit(Overloaded{
                          [](const JSONPreviewEntity::Array& array) {
                              for (const auto& element : array)
                                  if (!writable(element)) return false;
                              return true;
                          },
                          [](const JSONPreviewEntity::Dictionary& dictionary) {
                              for (const auto& [key, value] : dictionary)
                                  if (!writable(value)) return false;
                              return true;
                          },
                          [](double value) { return std::isfinite(value); },
                          [](const auto&) { return true; },
                      },
                      entity.value);
}

nlohmann::json jsonObject(const JSONPreviewEntity& entity) {
    return std::visit(Overloaded{
                          [](const JSONPreviewEntity::Array& array) {
                              // Made explicitly as an array, since a default json value is null
                              // and an empty list would then be written as null instead of [].
                              auto list = nlohmann::json::array();
                              for (const auto& element : array) list.push_back(jsonObject(element));
                              return list;
                          },
                          [](const JSONPreviewEntity::Dictionary& dictionary) {
                              // nlohmann's default object sorts its keys, so the written order is
                              // by key whatever order the dictionary iterates in.
                              auto object = nlohmann::json::object();
                              for (const auto& [key, value] : dictionary) object[key] = jsonObject(value);
                              return object;
                          },
                          [](const std::string& text) { return nlohmann::json(text); },
                          [](int64_t number) { return nlohmann::json(number); },
                          [](double number) { return nlohmann::json(number); },
                          [](bool flag) { return nlohmann::json(flag); },
                          [](const JSONPreviewEntity::Null&) { return nlohmann::json(nullptr); },
                      },
                      entity.value);
}

}  // namespace

std::string doubleDisplayText(double value) {
    // nan and the infinities are handled first: their texts hold neither a point nor an "e", so
    // the step below would turn them into "nan.0" and "inf.0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision argument to_chars writes the shortest text that reads back exactly; 64
    // characters are ample for that.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 2.0 comes out as "2" and becomes "2.0", while 1e+16 already shows its exponent and stays as
    // it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::optional<std::string> displayText(const JSONPreviewEntity& entity) {
    return std::visit(Overloaded{
                          [](const JSONPreviewEntity::Array&) -> std::optional<std::string> { return std::nullopt; },
                          [](const JSONPreviewEntity::Dictionary&) -> std::optional<std::string> { return std::nullopt; },
                          [](const std::string& text) -> std::optional<std::string> { return text; },
                          [](int64_t number) -> std::optional<std::string> { return std::to_string(number); },
                          [](double number) -> std::optional<std::string> { return doubleDisplayText(number); },
                          [](bool flag) -> std::optional<std::string> { return flag ? "true" : "false"; },
                          [](const JSONPreviewEntity::Null&) -> std::optional<std::string> { return "null"; },
                      },
                      entity.value);
}

std::optional<std::string> jsonText(const JSONPreviewEntity& entity) {
    if (!writable(entity)) return std::nullopt;
    try {
        // Invalid UTF-8 in a string cannot be written: no text then.
        return jsonObject(entity).dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Goes by kind, not size: an empty array or dictionary is still a list and shares as [] or {}.
bool isJSONList(const JSONPreviewEntity& entity) {
    return std::holds_alternative<JSONPreviewEntity::Array>(entity.value) ||
           std::holds_alternative<JSONPreviewEntity::Dictionary>(entity.value);
}

namespace {

// Builds the subtitle and detail as a pair, then joins them to the title. A nested list shows only
// its own direct count, so a child array of three elements has the detail "3 items" however deep
// it goes.
JSONPreviewEntityDisplayRowItem row(std::string title, const JSONPreviewEntity& child) {
    auto item = std::visit(
        Overloaded{
            [](const JSONPreviewEntity::Array& array) {
                return std::pair(localized(Localizable::jsonPreviewerArraySubtitle()), std::to_string(array.size()) + " items");
            },
            [](const JSONPreviewEntity::Dictionary& dictionary) {
                return std::pair(localized(Localizable::jsonPreviewerDictionarySubtitle()), std::to_string(dictionary.size()) + " keys");
            },
            [](const std::string& text) { return std::pair(localized(Localizable::jsonPreviewerStringSubtitle()), text); },
            [](int64_t number) { return std::pair(localized(Localizable::jsonPreviewerIntegerSubtitle()), std::to_string(number)); },
            [](double number) { return std::pair(localized(Localizable::jsonPreviewerDoubleSubtitle()), doubleDisplayText(number)); },
            [](bool flag) { return std::pair(localized(Localizable::jsonPreviewerBooleanSubtitle()), std::string(flag ? "true" : "false")); },
            [](const JSONPreviewEntity::Null&) { return std::pair(localized(Localizable::jsonPreviewerNullSubtitle()), std::string("null")); },
        },
        child.value);
    return {std::move(title), std::move(item.first), std::move(item.second)};
}

}  // namespace

// An array can be indexed in place, so only its address is kept. For a dictionary one pass
// collects pointers to the entries, without making any row text. A leaf sets neither member, which
// leaves size() at 0.
JSONPreviewRows::JSONPreviewRows(const JSONPreviewEntity& entity) {
    if (auto* array = std::get_if<JSONPreviewEntity::Array>(&entity.value)) {
        array_ = array;
    } else if (auto* dictionary = std::get_if<JSONPreviewEntity::Dictionary>(&entity.value)) {
        entries_.reserve(dictionary->size());
        for (const auto& entry : *dictionary) entries_.push_back(&entry);
    }
}

JSONPreviewEntityDisplayRowItem JSONPreviewRows::item(size_t index) const {
    // The index is not checked here, unlike in child; callers keep it below size().
    if (array_) return row("Index " + std::to_string(index), (*array_)[index]);
    return row(entries_[index]->first, entries_[index]->second);
}

const JSONPreviewEntity* JSONPreviewRows::child(size_t index) const {
    if (index >= size()) return nullptr;
    return array_ ? &(*array_)[index] : &entries_[index]->second;
}

// Goes through JSONPreviewRows so that the full list and rows made on demand cannot differ.
std::vector<JSONPreviewEntityDisplayRowItem> jsonRowItems(const JSONPreviewEntity& entity) {
    const JSONPreviewRows rows(entity);
    std::vector<JSONPreviewEntityDisplayRowItem> items;
    items.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) items.push_back(rows.item(i));
    return items;
}

// The temporary rows object is gone on return, but the pointer leads into `entity` and stays
// valid. Each call on a dictionary collects its entries again, so a loop over many children is
// better served by one JSONPreviewRows.
const JSONPreviewEntity* jsonChild(const JSONPreviewEntity& entity, size_t index) { return JSONPreviewRows(entity).child(index); }

std::optional<std::string> jsonShareText(const JSONPreviewEntity& entity) {
    // A string leaf is shared bare, without the quotes and escapes it gets inside a list. A nan
    // leaf still shares as "nan", whereas a list holding one shares nothing.
    return isJSONList(entity) ? jsonText(entity) : displayText(entity);
}

}  // namespace velmora
