#pragma once
// The rows of a key and value editor (a shortcut's arguments, a notification's text
// arguments, an action URL's query parameters), without widgets. A row's key or value
// is absent while its field is empty, as the row reports it; what an absent key or
// value means is the owner's to decide when it reads the rows out.
//
// Every change goes through one vocabulary: add, update, remove and move. Each says
// whether it changed the rows, so an owner that tracks edits counts only real ones; a
// row outside the list changes nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct KeyValuePair {
    std::optional<std::string> key, value;
    bool operator==(const KeyValuePair&) const = default;
};

// One change the user asks for in a key and value editor, as the editor's view reports
// it to the screen that owns the rows.
struct KeyValueEdit {
    enum class Kind { add, update, remove, move };
    Kind kind = Kind::add;
    // update, remove, move: the row; add: unused.
    std::size_t index = 0;
    // move: the row's new place.
    std::size_t to = 0;
    // add, update: the row's texts.
    KeyValuePair pair;

    static KeyValueEdit add(KeyValuePair pair = {}) { return {Kind::add, 0, 0, std::move(pair)}; }
    static KeyValueEdit update(std::size_t index, KeyValuePair pair) { return {Kind::update, index, 0, std::move(pair)}; }
    static KeyValueEdit remove(std::size_t index) { return {Kind::remove, index, 0, {}}; }
    static KeyValueEdit move(std::size_t from, std::size_t to) { return {Kind::move, from, to, {}}; }
    bool operator==(const KeyValueEdit&) const = default;
};

class KeyValueList {
public:
    KeyValueList() = default;
    explicit KeyValueList(std::vector<KeyValuePair> pairs) : pairs_(std::move(pairs)) {}

    const std::vector<KeyValuePair>& pairs() const { return pairs_; }
    std::size_t size() const { return pairs_.size(); }
    bool empty() const { return pairs_.empty(); }
    const KeyValuePair& operator[](std::size_t index) const { return pairs_[index]; }

    // Whether the rows changed: false for a row outside the list and for a move to the
    // same place.
    bool apply(const KeyValueEdit& edit);
    // A new row at the end (an empty one unless given).
    bool add(KeyValuePair pair = {}) { return apply(KeyValueEdit::add(std::move(pair))); }
    bool update(std::size_t index, KeyValuePair pair) { return apply(KeyValueEdit::update(index, std::move(pair))); }
    bool remove(std::size_t index) { return apply(KeyValueEdit::remove(index)); }
    // Takes the row out at `from` and puts it in at `to` (both places in the list).
    bool move(std::size_t from, std::size_t to) { return apply(KeyValueEdit::move(from, to)); }

    bool operator==(const KeyValueList&) const = default;

private:
    std::vector<KeyValuePair> pairs_;
};

}  // namespace velmora
