/*
 * Rows are built from a borrowed pointer to the owner's list, and user actions travel back through
 * `didEdit`. Typing reports directly and leaves the rows standing. Removing, moving and adding go
 * through `edit`, which reads the same list again as soon as `didEdit` returns, so the owner has
 * to apply the change within that call. Row index and pair index are the same number throughout,
 * which is how a report finds its pair.
 */
#include "Velmora/ui/KeyValueListView.h"

#include "Velmora/ui/KeyValueArgumentCell.h"
#include "Velmora/ui/RowReordering.h"
#include "platform/MainQueue.h"

namespace velmora {

KeyValueListView::KeyValueListView(Texts texts) : texts_(std::move(texts)) {}

KeyValueListView::~KeyValueListView() = default;

void KeyValueListView::setTrailingRow(Gtk::ListBoxRow& row) {
    // Set before `rebuild`, which spares this one child and keeps the view visible for it even
    // without pairs.
    trailingRow_ = &row;
    append(row);
    rebuild();
}

void KeyValueListView::show(const KeyValueList& list) {
    list_ = &list;
    rebuild();
}

void KeyValueListView::rebuild() {
    for (auto* child = get_first_child(); child;) {
        // Fetched first, because removing the child unlinks it from its siblings.
        auto* next = child->get_next_sibling();
        if (child != trailingRow_) remove(*child);
        child = next;
    }
    const std::size_t count = list_ ? list_->size() : 0;
    set_visible(count > 0 || trailingRow_);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& pair = (*list_)[i];
        auto* cell = Gtk::make_managed<KeyValueArgumentCell>();
        cell->setKeyPlaceholder(texts_.keyPlaceholder);
        cell->setValuePlaceholder(texts_.valuePlaceholder);
        cell->setRemoveTitle(texts_.removeTitle);
        cell->setTexts(pair.key.value_or(""), pair.value.value_or(""));
        // The reporting row is found by its place when it reports, so a row removed
        // above it does not shift an edit onto another pair.
        cell->didChange = [this](KeyValueArgumentCell& reporting, const auto& key, const auto& value) {
            if (didEdit) didEdit(KeyValueEdit::update(static_cast<std::size_t>(reporting.get_index()), {key, value}));
        };
        cell->didRemove = [this](KeyValueArgumentCell& reporting) {
            // On the next turn: the button that asked is inside the row that goes.
            const auto index = static_cast<std::size_t>(reporting.get_index());
            platform::MainQueue::async([this, alive = std::weak_ptr<void>(alive_), index] {
                if (!alive.expired()) edit(KeyValueEdit::remove(index));
            });
        };
        // The flag is read only while rows are built, so a change to it shows from the next
        // rebuild on.
        if (movable_)
            makeRowMovable(*this, *cell, i, count, [this, alive = std::weak_ptr<void>(alive_)](std::size_t from, std::size_t to) {
                if (alive.expired()) return;
                edit(KeyValueEdit::move(from, to));
                focusKey(to);
            });
        // Inserting at `i` pushes the trailing row down: with two pairs it ends at index 2.
        insert(*cell, static_cast<int>(i));
    }
}

void KeyValueListView::edit(const KeyValueEdit& edit) {
    if (didEdit) didEdit(edit);
    rebuild();
}

void KeyValueListView::addRow() {
    edit(KeyValueEdit::add());
    // The new row's key is where the user types next.
    if (list_ && !list_->empty()) focusKey(list_->size() - 1);
}

void KeyValueListView::focusKey(std::size_t index) {
    if (auto* cell = cellAt(index)) cell->keyTextField().grab_focus();
}

KeyValueArgumentCell* KeyValueListView::cellAt(std::size_t index) {
    // Bounded by the pairs, not the rows: with three pairs, index 3 may be the trailing row and
    // gives null.
    if (!list_ || index >= list_->size()) return nullptr;
    return dynamic_cast<KeyValueArgumentCell*>(get_row_at_index(static_cast<int>(index)));
}

}  // namespace velmora
