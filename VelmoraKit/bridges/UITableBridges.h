#pragma once
// `UITableCell`, `UITableRow` and `UITable`: tables a script builds and hands to the
// run context to present. The bridges draw nothing; the presenting screen reads the
// fields below and calls invokeOnTap / invokeOnSelect / the dismissal callback.
//
// The tap and select functions are script values, so they are not kept in the cell or
// row (whose script object the context owns) but in the run's ScriptHandlers: they
// stay callable for the rest of the run and are released with it.

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/bridges/FontBridge.h"
#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/widgets/BackingFont.h"
#include "platform/PlatformImage.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class ImageBridge;

// The script functions set on cells and rows during one run (state of its RunScope).
class ScriptHandlers {
public:
    // Releasing a function may release the last reference to another cell or row,
    // whose slot then clears its own entry: values are released only after the map
    // is consistent again.
    void set(const void* owner, OwnedValue function);
    void clear(const void* owner);
    OwnedValue get(const void* owner) const;
    void runDidEnd();

private:
    std::map<const void*, OwnedValue> handlers_;
};

// A handler slot of one native object, kept in the run's ScriptHandlers.
class ScriptHandlerSlot {
public:
    explicit ScriptHandlerSlot(const void* owner) : owner_(owner) {}
    ~ScriptHandlerSlot();
    // Null or undefined clears the handler; any other value is stored as given.
    void set(OwnedValue value);
    OwnedValue get() const;
    bool isSet() const { return static_cast<bool>(get()); }
    // Calls the stored handler, if any, with `arguments`; its result is ignored.
    void invoke(const std::vector<double>& arguments) const;

private:
    const void* owner_;
    std::weak_ptr<ScriptHandlers> handlers_;
};

// The colour a script assigned, or none for null and undefined.
std::optional<Color> colorOf(const std::optional<std::shared_ptr<ColorBridge>>& color);

class UITableCellBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(UITableCellBridge)
public:
    struct Text {
        std::optional<std::string> title, subtitle;
    };
    struct Image {
        std::optional<platform::PlatformImage> image;
    };
    struct ImageAtURL {
        std::optional<std::string> url;
    };
    struct Button {
        std::optional<std::string> title;
    };
    using CellItem = std::variant<Text, Image, ImageAtURL, Button>;
    enum class Alignment { left, center, right };

    explicit UITableCellBridge(CellItem item) : cellItem_(std::move(item)), onTap_(this) {}
    static void declare(ClassBuilder<UITableCellBridge>& c);

    // Script members.
    double widthWeight() const { return widthWeight_; }
    // A value that is no number counts as no weight, without an error.
    void setWidthWeight(OrDefault<double> weight) { widthWeight_ = static_cast<float>(weight.value); }
    OwnedValue onTap() const { return onTap_.get(); }
    void setOnTap(OwnedValue value) { onTap_.set(std::move(value)); }
    bool dismissOnTapValue() const { return dismissOnTap_; }
    void setDismissOnTap(Converted<bool> dismiss) { dismissOnTap_ = dismiss; }
    std::optional<std::shared_ptr<ColorBridge>> titleColor() const;
    void setTitleColor(std::optional<std::shared_ptr<ColorBridge>> color) { rawTitleColor_ = colorOf(color); }
    std::optional<std::shared_ptr<ColorBridge>> subtitleColor() const;
    void setSubtitleColor(std::optional<std::shared_ptr<ColorBridge>> color) { rawSubtitleColor_ = colorOf(color); }
    std::optional<std::shared_ptr<FontBridge>> titleFont() const;
    void setTitleFont(std::optional<std::shared_ptr<FontBridge>> font) { rawTitleFont_ = fontOf(font); }
    std::optional<std::shared_ptr<FontBridge>> subtitleFont() const;
    void setSubtitleFont(std::optional<std::shared_ptr<FontBridge>> font) { rawSubtitleFont_ = fontOf(font); }
    void leftAligned() { alignment_ = Alignment::left; }
    void centerAligned() { alignment_ = Alignment::center; }
    void rightAligned() { alignment_ = Alignment::right; }

    // The factories; a wrong argument raises its type-mismatch message and makes no cell.
    static std::shared_ptr<UITableCellBridge> text(std::optional<std::string> title, std::optional<std::string> subtitle);
    static std::shared_ptr<UITableCellBridge> image(std::optional<std::shared_ptr<ImageBridge>> image);
    static std::shared_ptr<UITableCellBridge> imageAtURL(std::optional<std::string> url);
    static std::shared_ptr<UITableCellBridge> button(std::optional<std::string> title);

    // What the presenting screen reads.
    const CellItem& cellItem() const { return cellItem_; }
    Alignment alignment() const { return alignment_; }
    bool dismissOnTap() const { return dismissOnTap_; }
    float rawWidthWeight() const { return widthWeight_; }
    const std::optional<Color>& rawTitleColor() const { return rawTitleColor_; }
    const std::optional<Color>& rawSubtitleColor() const { return rawSubtitleColor_; }
    const std::optional<BackingFont>& rawTitleFont() const { return rawTitleFont_; }
    const std::optional<BackingFont>& rawSubtitleFont() const { return rawSubtitleFont_; }
    bool hasTapHandler() const { return onTap_.isSet(); }
    void invokeOnTap() const { onTap_.invoke({}); }

    // The keyed form a cell leaves the process in (the table of a Siri run). The tap
    // function and `dismissOnTap` stay behind: a decoded cell has neither. Decoding
    // throws WidgetDataError naming the failing path.
    nlohmann::json toJSON() const;
    static std::shared_ptr<UITableCellBridge> fromJSON(const nlohmann::json& value, const std::string& path);

private:
    static std::optional<BackingFont> fontOf(const std::optional<std::shared_ptr<FontBridge>>& font);

    CellItem cellItem_;
    Alignment alignment_ = Alignment::left;
    bool dismissOnTap_ = false;
    std::optional<Color> rawTitleColor_, rawSubtitleColor_;
    std::optional<BackingFont> rawTitleFont_, rawSubtitleFont_;
    float widthWeight_ = 0;
    ScriptHandlerSlot onTap_;
};

class UITableRowBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(UITableRowBridge)
public:
    UITableRowBridge() : onSelect_(this) {}
    static void declare(ClassBuilder<UITableRowBridge>& c);

    double cellSpacing() const { return cellSpacing_; }
    // JavaScript's own conversions: a valueOf that throws leaves the value as it was.
    void setCellSpacing(Converted<double> spacing) { cellSpacing_ = spacing; }
    double height() const { return height_; }
    void setHeight(Converted<double> height) { height_ = height; }
    bool isHeader() const { return isHeader_; }
    void setIsHeader(Converted<bool> isHeader) { isHeader_ = isHeader; }
    bool dismissOnSelect() const { return dismissOnSelect_; }
    void setDismissOnSelect(Converted<bool> dismiss) { dismissOnSelect_ = dismiss; }
    OwnedValue onSelect() const { return onSelect_.get(); }
    void setOnSelect(OwnedValue value) { onSelect_.set(std::move(value)); }
    std::optional<std::shared_ptr<ColorBridge>> backgroundColor() const;
    void setBackgroundColor(std::optional<std::shared_ptr<ColorBridge>> color) { rawBackgroundColor_ = colorOf(color); }
    void addCell(std::shared_ptr<UITableCellBridge> cell) { cells_.push_back(std::move(cell)); }
    // Make a cell as the factory of the same name does, append it and return it.
    std::shared_ptr<UITableCellBridge> addText(std::optional<std::string> title, std::optional<std::string> subtitle) {
        return added(UITableCellBridge::text(std::move(title), std::move(subtitle)));
    }
    std::shared_ptr<UITableCellBridge> addImage(std::optional<std::shared_ptr<ImageBridge>> image) {
        return added(UITableCellBridge::image(std::move(image)));
    }
    std::shared_ptr<UITableCellBridge> addImageAtURL(std::optional<std::string> url) {
        return added(UITableCellBridge::imageAtURL(std::move(url)));
    }
    std::shared_ptr<UITableCellBridge> addButton(std::optional<std::string> title) {
        return added(UITableCellBridge::button(std::move(title)));
    }

    const std::vector<std::shared_ptr<UITableCellBridge>>& cells() const { return cells_; }
    const std::optional<Color>& rawBackgroundColor() const { return rawBackgroundColor_; }
    bool isSelectable() const { return onSelect_.isSet(); }
    void invokeOnSelect(int64_t rowIndex) const { onSelect_.invoke({double(rowIndex)}); }

    // As the cell's: the select function and `dismissOnSelect` are not written, and a
    // decoded row dismisses on select and has no function.
    nlohmann::json toJSON() const;
    static std::shared_ptr<UITableRowBridge> fromJSON(const nlohmann::json& value, const std::string& path);

private:
    std::shared_ptr<UITableCellBridge> added(std::shared_ptr<UITableCellBridge> cell) {
        cells_.push_back(cell);
        return cell;
    }

    double cellSpacing_ = 2.0;
    double height_ = 44.0;
    bool isHeader_ = false;
    bool dismissOnSelect_ = true;
    std::vector<std::shared_ptr<UITableCellBridge>> cells_;
    std::optional<Color> rawBackgroundColor_;
    ScriptHandlerSlot onSelect_;
};

class UITableBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static UITableBridgeError tableIsAlreadyPresented() { return UITableBridgeError("The table is already presented."); }
};

class UITableBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(UITableBridge)
public:
    using Row = std::shared_ptr<UITableRowBridge>;
    struct QueuedOperation {
        enum class Kind { addRow, removeRow } kind;
        Row row;
    };

    static void declare(ClassBuilder<UITableBridge>& c);

    bool showSeparators() const { return showsSeparators_; }
    void setShowSeparators(OwnedValue value);
    void addRow(Row row);
    void removeRow(Row row);
    void removeAllRows() { rows_.clear(); }
    void reload();
    Promise<NativeValue> present(OrRaiseLater<std::optional<bool>> fullscreen);

    const std::vector<Row>& rows() const { return rows_; }
    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented) { isPresented_ = presented; }
    bool showsSeparators() const { return showsSeparators_; }
    // The presenting screen's redraw; it should hold its screen weakly.
    std::function<void()> didReload;
    void applyQueuedOperations();
    // The height the rows ask for: the sum of the first rows' heights, as they are drawn,
    // that stays below `limit`. Every window that sizes itself to a table asks this.
    double desiredHeight(double limit) const;

    // {"rows": [...], "_showsSeparators": bool}: how a Siri run hands its table to the
    // window that shows it. A decoded table is not presented and has nothing queued.
    nlohmann::json toJSON() const;
    static std::shared_ptr<UITableBridge> fromJSON(const nlohmann::json& value, const std::string& path = "");

private:
    void removeEveryEntry(const Row& row);

    bool isPresented_ = false;
    std::vector<Row> rows_;
    bool showsSeparators_ = false;
    std::vector<QueuedOperation> queuedOperations_;
};

}  // namespace velmora
