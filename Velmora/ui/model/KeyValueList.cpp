/*
 * Carries out each edit on the rows in one switch, checking indexes before touching them and
 * reporting whether the list changed.
 */
#include "Velmora/ui/model/KeyValueList.h"

namespace velmora {

bool KeyValueList::apply(const KeyValueEdit& edit) {
    const auto at = [this](std::size_t index) { return pairs_.begin() + static_cast<std::ptrdiff_t>(index); };
    switch (edit.kind) {
    case KeyValueEdit::Kind::add:
        pairs_.push_back(edit.pair);
        return true;
    case KeyValueEdit::Kind::update:
        if (edit.index >= pairs_.size()) return false;
        pairs_[edit.index] = edit.pair;
        return true;
    case KeyValueEdit::Kind::remove:
        if (edit.index >= pairs_.size()) return false;
        pairs_.erase(at(edit.index));
        return true;
    case KeyValueEdit::Kind::move: {
        // `to` is the place after the removal: moving 0 to 2 in A B C leaves B C, then inserts at
        // the end, giving B C A.
        if (edit.index >= pairs_.size() || edit.to >= pairs_.size() || edit.index == edit.to) return false;
        auto pair = std::move(pairs_[edit.index]);
        pairs_.erase(at(edit.index));
        pairs_.insert(at(edit.to), std::move(pair));
        return true;
    }
    }
    return false;
}

}  // namespace velmora
