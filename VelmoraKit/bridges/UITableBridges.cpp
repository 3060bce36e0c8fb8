/*
 * Builds the tables that scripts fill with rows and cells, keeps the handlers attached to them,
 * and turns a table into JSON and back. A handler lives in a ScriptHandlers store under its
 * owner's address, while the owner's slot refers to that store weakly. While a table is presented,
 * added and removed rows wait in a queue until reload() or the dismissal applies them in order.
 * The JSON carries content and look, but no handlers and no dismiss settings.
 */
#include "VelmoraKit/bridges/UITableBridges.h"

#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/core/WidgetCoding.h"
#include "VelmoraKit/widgets/CodableImage.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <algorithm>
#include <cmath>

namespace velmora {

VELMORA_INSTALL_BRIDGE(UITableCellBridge)
VELMORA_INSTALL_BRIDGE(UITableRowBridge)
VELMORA_INSTALL_BRIDGE(UITableBridge)

// --- handlers ---------------------------------------------------------------------

void ScriptHandlers::set(const void* owner, OwnedValue function) {
    // The old function is moved into a local declared before the slot is touched, so it is
    // released on return, when the map already holds the new one. Whatever the release sets off
    // then finds the map in its final state.
    OwnedValue replaced;
    auto& slot = handlers_[owner];
    replaced = std::move(slot);
    slot = std::move(function);
}

void ScriptHandlers::clear(const void* owner) {
    auto found = handlers_.find(owner);
    if (found == handlers_.end()) return;
    // Taken out first for the same reason as in set(): the function is released after its entry is
    // gone.
    OwnedValue released = std::move(found->second);
    handlers_.erase(found);
}

void ScriptHandlers::runDidEnd() {
    // The map is emptied before the functions are released at the end of the scope. The clear() is
    // needed because a moved-from map has no guaranteed content.
    auto released = std::move(handlers_);
    handlers_.clear();
}

OwnedValue ScriptHandlers::get(const void* owner) const {
    auto found = handlers_.find(owner);
    // An unknown owner gives an empty value, which invoke() takes as having no handler.
    return found == handlers_.end() ? OwnedValue() : found->second;
}

namespace {
// Handlers set from a context of no run (a bare context in a tool or a test) have no
// run to be released with; they live as long as the process.
std::shared_ptr<ScriptHandlers> handlersWithoutRun() {
    // The static pointer keeps the store alive; the slots hold it weakly and would lose their
    // handlers otherwise.
    static auto handlers = std::make_shared<ScriptHandlers>();
    return handlers;
}
}  // namespace

ScriptHandlerSlot::~ScriptHandlerSlot() {
    // The address may be reused by a later object; it must not inherit this handler.
    if (auto handlers = handlers_.lock()) handlers->clear(owner_);
}

void ScriptHandlerSlot::set(OwnedValue value) {
    // The old handler is removed from the store that holds it, which may differ from the one
    // chosen below when the new function belongs to another run.
    if (auto handlers = handlers_.lock()) handlers->clear(owner_);
    // After this reset get() finds no store, so a slot given null or undefined reads as empty.
    handlers_.reset();
    // Assigning null or undefined removes the handler: the row stops being selectable.
    if (!value || jsc_value_is_null(value.get()) || jsc_value_is_undefined(value.get())) return;
    // The run is found through the function's own context, not through the current call.
    auto scope = RunScope::of(jsc_value_get_context(value.get()));
    // A run that has ended is passed over, and the handler then goes to the store that belongs to
    // no run.
    std::shared_ptr<ScriptHandlers> handlers = scope && !scope->hasEnded() ? scope->state<ScriptHandlers>() : nullptr;
    if (!handlers) handlers = handlersWithoutRun();
    handlers->set(owner_, std::move(value));
    handlers_ = handlers;
}

OwnedValue ScriptHandlerSlot::get() const {
    auto handlers = handlers_.lock();
    return handlers ? handlers->get(owner_) : OwnedValue();
}

void ScriptHandlerSlot::invoke(const std::vector<double>& arguments) const {
    // This copy keeps the function alive during the call, even if the handler replaces or removes
    // itself.
    OwnedValue function = get();
    if (!function) return;
    JSCContext* ctx = jsc_value_get_context(function.get());
    std::vector<OwnedValue> values;
    // The numbers become script values in the function's own context: {2} calls it with the single
    // argument 2.
    for (double argument : arguments) values.push_back(js::number(ctx, argument));
    // A value that is not callable fails with a TypeError in the script, like any call.
    OwnedValue callable = js::callableOrThrower(ctx, function.get());
    js::callFunction(ctx, callable.get(), values);
}

// --- UITableCell ------------------------------------------------------------------

void UITableCellBridge::declare(ClassBuilder<UITableCellBridge>& c) {
    // No constructor is registered, unlike for rows and tables, so a script makes a cell through
    // the static methods at the end of this list.
    c.property<&UITableCellBridge::widthWeight, &UITableCellBridge::setWidthWeight>("widthWeight")
        .handlerProperty<&UITableCellBridge::onTap, &UITableCellBridge::setOnTap>("onTap")
        .property<&UITableCellBridge::dismissOnTapValue, &UITableCellBridge::setDismissOnTap>("dismissOnTap")
        .property<&UITableCellBridge::titleColor, &UITableCellBridge::setTitleColor>("titleColor")
        .property<&UITableCellBridge::subtitleColor, &UITableCellBridge::setSubtitleColor>("subtitleColor")
        .property<&UITableCellBridge::titleFont, &UITableCellBridge::setTitleFont>("titleFont")
        .property<&UITableCellBridge::subtitleFont, &UITableCellBridge::setSubtitleFont>("subtitleFont")
        .method<&UITableCellBridge::leftAligned>("leftAligned")
        .method<&UITableCellBridge::centerAligned>("centerAligned")
        .method<&UITableCellBridge::rightAligned>("rightAligned")
        .staticMethod<&UITableCellBridge::text>("text", {"title", "subtitle"})
        .staticMethod<&UITableCellBridge::image>("image", {"image"})
        .staticMethod<&UITableCellBridge::imageAtURL>("imageAtURL", {"url"})
        .staticMethod<&UITableCellBridge::button>("button", {"title"});
}

std::optional<std::shared_ptr<ColorBridge>> UITableCellBridge::titleColor() const {
    // The cell stores a plain Color and wraps it for the script on reading. No value means that
    // none is set, and toJSON() then leaves the key out; the other colour and the fonts work the
    // same way.
    if (!rawTitleColor_) return std::nullopt;
    return ColorBridge::make(*rawTitleColor_);
}

std::optional<std::shared_ptr<ColorBridge>> UITableCellBridge::subtitleColor() const {
    if (!rawSubtitleColor_) return std::nullopt;
    return ColorBridge::make(*rawSubtitleColor_);
}

std::optional<std::shared_ptr<FontBridge>> UITableCellBridge::titleFont() const {
    if (!rawTitleFont_) return std::nullopt;
    return FontBridge::make(*rawTitleFont_);
}

std::optional<std::shared_ptr<FontBridge>> UITableCellBridge::subtitleFont() const {
    if (!rawSubtitleFont_) return std::nullopt;
    return FontBridge::make(*rawSubtitleFont_);
}

std::optional<Color> colorOf(const std::optional<std::shared_ptr<ColorBridge>>& color) {
    // Only the optional is tested, so a colour that is given must be a non-null pointer.
    return color ? std::optional<Color>((*color)->color()) : std::nullopt;
}

std::optional<BackingFont> UITableCellBridge::fontOf(const std::optional<std::shared_ptr<FontBridge>>& font) {
    return font ? std::optional<BackingFont>((*font)->backingFont()) : std::nullopt;
}

std::shared_ptr<UITableCellBridge> UITableCellBridge::text(std::optional<std::string> title, std::optional<std::string> subtitle) {
    return std::make_shared<UITableCellBridge>(Text{std::move(title), std::move(subtitle)});
}

std::shared_ptr<UITableCellBridge> UITableCellBridge::image(std::optional<std::shared_ptr<ImageBridge>> image) {
    Image item;
    // Without an image the cell is still made, with an empty item that is written to JSON as
    // {"type": "image"} alone.
    if (image && *image) item.image = (*image)->backingImage();
    return std::make_shared<UITableCellBridge>(std::move(item));
}

std::shared_ptr<UITableCellBridge> UITableCellBridge::imageAtURL(std::optional<std::string> url) {
    return std::make_shared<UITableCellBridge>(ImageAtURL{std::move(url)});
}

std::shared_ptr<UITableCellBridge> UITableCellBridge::button(std::optional<std::string> title) {
    return std::make_shared<UITableCellBridge>(Button{std::move(title)});
}

// --- UITableRow -------------------------------------------------------------------

void UITableRowBridge::declare(ClassBuilder<UITableRowBridge>& c) {
    // A row can be constructed empty; its cells are added afterwards, one call at a time.
    c.constructor()
        .property<&UITableRowBridge::cellSpacing, &UITableRowBridge::setCellSpacing>("cellSpacing")
        .property<&UITableRowBridge::height, &UITableRowBridge::setHeight>("height")
        .property<&UITableRowBridge::isHeader, &UITableRowBridge::setIsHeader>("isHeader")
        .property<&UITableRowBridge::dismissOnSelect, &UITableRowBridge::setDismissOnSelect>("dismissOnSelect")
        .handlerProperty<&UITableRowBridge::onSelect, &UITableRowBridge::setOnSelect>("onSelect", {"index: number"})
        .property<&UITableRowBridge::backgroundColor, &UITableRowBridge::setBackgroundColor>("backgroundColor")
        .method<&UITableRowBridge::addCell>("addCell", {"cell"})
        .method<&UITableRowBridge::addText>("addText", {"title", "subtitle"})
        .method<&UITableRowBridge::addImage>("addImage", {"image"})
        .method<&UITableRowBridge::addImageAtURL>("addImageAtURL", {"url"})
        .method<&UITableRowBridge::addButton>("addButton", {"title"});
}

std::optional<std::shared_ptr<ColorBridge>> UITableRowBridge::backgroundColor() const {
    if (!rawBackgroundColor_) return std::nullopt;
    return ColorBridge::make(*rawBackgroundColor_);
}

// --- UITable ----------------------------------------------------------------------

void UITableBridge::declare(ClassBuilder<UITableBridge>& c) {
    c.constructor()
        .property<&UITableBridge::showSeparators, &UITableBridge::setShowSeparators>("showSeparators")
        .method<&UITableBridge::addRow>("addRow", {"row"})
        .method<&UITableBridge::removeRow>("removeRow", {"row"})
        .method<&UITableBridge::removeAllRows>("removeAllRows")
        .method<&UITableBridge::reload>("reload")
        .method<&UITableBridge::present>("present", {"fullscreen"});
}

void UITableBridge::setShowSeparators(OwnedValue value) {
    // Only a boolean turns separators on; anything else stores false without an error.
    // Not a Bool parameter: that reads 1 and 0 as Booleans, which here store false.
    showsSeparators_ = jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

void UITableBridge::addRow(Row row) {
    // While the table is presented rows_ stays as it is, so the rows being shown do not change
    // under the window between two reloads.
    if (isPresented_) queuedOperations_.push_back({QueuedOperation::Kind::addRow, std::move(row)});
    else rows_.push_back(std::move(row));
}

void UITableBridge::removeRow(Row row) {
    // Removals go into the same queue as additions, as their order matters: adding a row and then
    // removing it leaves no entry, while the reverse leaves one at the end.
    if (isPresented_) queuedOperations_.push_back({QueuedOperation::Kind::removeRow, std::move(row)});
    else removeEveryEntry(row);
}

// Rows are compared by pointer, so an equal-looking row stays. Every entry of the same row goes:
// removing A from [A, B, A] leaves [B].
void UITableBridge::removeEveryEntry(const Row& row) { rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end()); }

void UITableBridge::applyQueuedOperations() {
    // The queue is moved to a local and cleared before the first operation, so each operation is
    // applied once and the queue is ready for new ones.
    auto operations = std::move(queuedOperations_);
    queuedOperations_.clear();
    for (auto& operation : operations) {
        if (operation.kind == QueuedOperation::Kind::addRow) rows_.push_back(std::move(operation.row));
        else removeEveryEntry(operation.row);
    }
}

void UITableBridge::reload() {
    // The queue is applied before the redraw, so the callback finds the new rows. Without a
    // callback the rows are still brought up to date.
    applyQueuedOperations();
    if (didReload) {
        auto redraw = didReload;  // the redraw may replace the callback
        redraw();
    }
}

double UITableBridge::desiredHeight(double limit) const {
    double total = 0;
    for (const auto& row : rows_) {
        // Counted as every window draws the row: one of no, negative or absurd height
        // is drawn 44 points high, and counted so the window shows it.
        const double candidate = total + shownRowHeight(row ? row->height() : 0);
        // The result is the height of the leading rows that stay below the limit, never a part of
        // a row. With a limit of 100 and three rows of height 0, counted as 44 each, the sums are
        // 44, 88 and 132, so 88 is returned. A sum equal to the limit does not fit either: a limit
        // of 88 gives 44.
        if (limit <= candidate) return total;
        total = candidate;
    }
    // Reached when all rows together stay below the limit; a table without rows gives 0.
    return total;
}

Promise<NativeValue> UITableBridge::present(OrRaiseLater<std::optional<bool>> fullscreenArgument) {
    Promise<NativeValue> promise;
    // A table already presented says so, whatever the argument.
    if (isPresented_) throw UITableBridgeError::tableIsAlreadyPresented();
    // A failed presentation leaves the table presentable: a wrong argument or a refusal
    // must not lock it for the rest of the run.
    const bool fullscreen = fullscreenArgument->value_or(false);
    auto hooks = ExecutorHooks::ofCurrentCall();
    // Set before the presenter runs, so rows added during the presentation are queued, and a
    // dismissal reported from within presentPreview() has the last word on the flag.
    isPresented_ = true;
    if (!hooks) return promise;  // nobody can show it: the promise stays pending
    // The callback must not keep the table alive, as a presenter may hold it for long.
    std::weak_ptr<UITableBridge> weakSelf = std::static_pointer_cast<UITableBridge>(shared_from_this());
    // The flag is shared because the callback can be copied, and all copies together must settle
    // only once.
    auto dismissed = std::make_shared<bool>(false);
    auto didDismiss = [weakSelf, promise, dismissed] {
        if (*dismissed) return;  // a presenter that reports twice settles once
        *dismissed = true;
        // The queue is applied and the table made presentable before the promise resolves, so a
        // script that continues can present it again with its current rows. If the table is
        // already gone, the promise still resolves.
        if (auto self = weakSelf.lock()) {
            self->applyQueuedOperations();
            self->isPresented_ = false;
        }
        promise.resolve(NativeValue(NativeDictionary{}));
    };
    try {
        hooks->presentPreview(std::static_pointer_cast<UITableBridge>(shared_from_this()), fullscreen, didDismiss);
    } catch (...) {
        // A dismissal reported before the exception has already reset the flag. Resetting it again
        // could unlock a presentation that was started since.
        if (!*dismissed) isPresented_ = false;
        throw;
    }
    return promise;
}

}  // namespace velmora

namespace velmora {

// The serialized table. JSON has no NaN or infinity, so a number the screen cannot use
// is written as the value the screen shows in its place: the window that decodes it
// draws the same table.
namespace {
// Only NaN and the infinities are replaced: with a fallback of 44, NaN gives 44, while -5 stays -5
// and is left to the drawing code.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// UITableCellBridge::fromJSON() accepts exactly these three names, so a change here needs the same
// change there.
const char* alignmentName(UITableCellBridge::Alignment alignment) {
    switch (alignment) {
    case UITableCellBridge::Alignment::center: return "center";
    case UITableCellBridge::Alignment::right: return "right";
    case UITableCellBridge::Alignment::left: break;
    }
    return "left";
}

// A missing text is written as null, so the key is present either way.
nlohmann::json optionalText(const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(nullptr); }

nlohmann::json cellItemJSON(const UITableCellBridge::CellItem& item) {
    // The last branch stands for Button as the one kind left; a new kind of item needs its own
    // branch here and its own type name in cellItemFromJSON().
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, UITableCellBridge::Text>)
                return {{"type", "text"}, {"title", optionalText(v.title)}, {"subtitle", optionalText(v.subtitle)}};
            else if constexpr (std::is_same_v<T, UITableCellBridge::Image>) {
                nlohmann::json json = {{"type", "image"}};
                // An image without pixels leaves the key out, which the decoder reads as an empty
                // image item.
                if (v.image && v.image->pixbuf()) json["image"] = CodableImage(GRef<GdkPixbuf>(v.image->pixbuf())).toJSON();
                return json;
            } else if constexpr (std::is_same_v<T, UITableCellBridge::ImageAtURL>)
                return {{"type", "imageAtURL"}, {"url", optionalText(v.url)}};
            else
                return {{"type", "button"}, {"title", optionalText(v.title)}};
        },
        item);
}

// The reverse of cellItemJSON(). The path says where the value stands in the whole document, so an
// error can point to it.
UITableCellBridge::CellItem cellItemFromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    const std::string type = r.string("type");
    if (type == "text") return UITableCellBridge::Text{r.optionalString("title"), r.optionalString("subtitle")};
    if (type == "image") {
        UITableCellBridge::Image item;
        // A missing image is no error, as the encoder leaves out the key for an empty item.
        if (const auto* image = r.optionalValue("image"))
            item.image = platform::PlatformImage::fromPixbuf(CodableImage::fromJSON(*image, r.childPath("image"))->image());
        return item;
    }
    if (type == "imageAtURL") return UITableCellBridge::ImageAtURL{r.optionalString("url")};
    if (type == "button") return UITableCellBridge::Button{r.optionalString("title")};
    // The call has to leave the function by throwing, as there is no item to return for an unknown
    // type.
    WidgetJSONReader::fail(WidgetDataError::Kind::typeMismatch, "Cannot decode cell item of type '" + type + "'.", path);
}

// Indices count from 0: for "rows" and 2 the result is "rows[2]", the third row.
std::string indexPath(const std::string& arrayPath, size_t index) { return arrayPath + "[" + std::to_string(index) + "]"; }
}  // namespace

nlohmann::json UITableCellBridge::toJSON() const {
    nlohmann::json json = {{"cellItem", cellItemJSON(cellItem_)},
                           {"_widthWeight", finiteOr(widthWeight_, 0)},
                           {"alignment", alignmentName(alignment_)}};
    // Unset colours and fonts are left out rather than written as null; fromJSON() turns a missing
    // key back into no value.
    if (rawTitleColor_) json["rawTitleColor"] = rawTitleColor_->toJSON();
    if (rawSubtitleColor_) json["rawSubtitleColor"] = rawSubtitleColor_->toJSON();
    if (rawTitleFont_) json["rawTitleFont"] = rawTitleFont_->toJSON();
    if (rawSubtitleFont_) json["rawSubtitleFont"] = rawSubtitleFont_->toJSON();
    return json;
}

std::shared_ptr<UITableCellBridge> UITableCellBridge::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    // The item is decoded first because a cell can only be constructed with one.
    auto cell = std::make_shared<UITableCellBridge>(cellItemFromJSON(r.requiredValue("cellItem"), r.childPath("cellItem")));
    // JSON numbers are read as double and narrowed here, so a weight such as 0.1 becomes the
    // nearest float.
    cell->widthWeight_ = float(r.number("_widthWeight"));
    const std::string alignment = r.string("alignment");
    // For "left" nothing is assigned and the cell keeps the alignment it was constructed with; an
    // unknown name fails instead of falling back to it.
    if (alignment == "center") cell->alignment_ = Alignment::center;
    else if (alignment == "right") cell->alignment_ = Alignment::right;
    else if (alignment != "left")
        WidgetJSONReader::fail(WidgetDataError::Kind::dataCorrupted, "Cannot initialize Alignment from invalid String value " + alignment,
                               r.childPath("alignment"));
    // Both helpers extend the path by the key, so an error inside a colour or font names that
    // member of the cell.
    auto color = [&r](const char* key) -> std::optional<Color> {
        if (const auto* json = r.optionalValue(key)) return Color::fromJSON(*json, r.childPath(key));
        return std::nullopt;
    };
    auto font = [&r](const char* key) -> std::optional<BackingFont> {
        if (const auto* json = r.optionalValue(key)) return BackingFont::fromJSON(*json, r.childPath(key));
        return std::nullopt;
    };
    cell->rawTitleColor_ = color("rawTitleColor");
    cell->rawSubtitleColor_ = color("rawSubtitleColor");
    cell->rawTitleFont_ = font("rawTitleFont");
    cell->rawSubtitleFont_ = font("rawSubtitleFont");
    return cell;
}

nlohmann::json UITableRowBridge::toJSON() const {
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& cell : cells_) cells.push_back(cell->toJSON());
    // The screen draws an unusable spacing as none and an unusable height as 44.
    nlohmann::json json = {{"cellSpacing", finiteOr(cellSpacing_, 0)},
                           {"height", finiteOr(height_, 44)},
                           {"isHeader", isHeader_},
                           {"cells", std::move(cells)}};
    // Left out when unset, so that the decoded row has no background colour of its own either.
    if (rawBackgroundColor_) json["rawBackgroundColor"] = rawBackgroundColor_->toJSON();
    return json;
}

std::shared_ptr<UITableRowBridge> UITableRowBridge::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    // The JSON holds neither the handler nor dismissOnSelect, so a decoded row keeps a new row's
    // values for both.
    auto row = std::make_shared<UITableRowBridge>();
    row->cellSpacing_ = r.number("cellSpacing");
    row->height_ = r.number("height");
    row->isHeader_ = r.boolean("isHeader");
    const auto& cells = r.array("cells");
    // The cells keep their order, and each gets a path with its index, so an error in the second
    // one points to cells[1].
    for (size_t i = 0; i < cells.size(); ++i) row->cells_.push_back(UITableCellBridge::fromJSON(cells[i], indexPath(r.childPath("cells"), i)));
    if (const auto* color = r.optionalValue("rawBackgroundColor"))
        row->rawBackgroundColor_ = Color::fromJSON(*color, r.childPath("rawBackgroundColor"));
    return row;
}

nlohmann::json UITableBridge::toJSON() const {
    // Only rows_ is written. Changes still waiting in the queue of a presented table are missing
    // here until reload() or the dismissal applies them.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : rows_) rows.push_back(row->toJSON());
    return {{"rows", std::move(rows)}, {"_showsSeparators", showsSeparators_}};
}

std::shared_ptr<UITableBridge> UITableBridge::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    auto table = std::make_shared<UITableBridge>();
    const auto& rows = r.array("rows");
    // A new table is not presented, so its rows are filled in directly without the queue.
    for (size_t i = 0; i < rows.size(); ++i) table->rows_.push_back(UITableRowBridge::fromJSON(rows[i], indexPath(r.childPath("rows"), i)));
    // The key has a leading underscore, exactly as toJSON() writes it; the two must stay the same.
    table->showsSeparators_ = r.boolean("_showsSeparators");
    return table;
}

}  // namespace velmora
