// `ShareSheet`: offers the script's items to the share sheet of the run context and
// settles with the activity the user chose.

#include "VelmoraKit/bridges/web/ShareSheetBridge.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <filesystem>

namespace velmora {

NativeArray shareSheetActivityItems(const NativeArray& items) {
    NativeArray result;
    for (const auto& item : items) {
        if (item.is<std::string>()) {
            const auto& text = item.get<std::string>();
            // Passing an error code keeps the lookup from throwing: a text too long to be a file
            // name, say, counts as not existing and is shared as plain text.
            std::error_code error;
            // A relative path is looked up from the process's working directory, and a folder
            // counts as existing too, so the text "notes" becomes a file item if an entry of that
            // name is there.
            if (!text.empty() && text.find('\n') == std::string::npos && std::filesystem::exists(text, error)) {
                result.emplace_back(std::shared_ptr<BridgeObject>(std::make_shared<ShareSheetFileItem>(text)));
                continue;
            }
        }
        // Each item adds exactly one entry, converted or unchanged, so positions match the
        // script's array.
        result.push_back(item);
    }
    return result;
}

class ShareSheetBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ShareSheetBridge)
public:
    static void declare(ClassBuilder<ShareSheetBridge>& c) {
        c.staticMethod<&ShareSheetBridge::present>("present", {"items"})
            .staticMethod<&ShareSheetBridge::present>("presentAndWait", {"items"});
    }

    static Promise<NativeValue> present(NativeArray items) {
        Promise<NativeValue> promise;
        if (auto hooks = ExecutorHooks::ofCurrentCall()) {
            hooks->presentActivitySheet(shareSheetActivityItems(items), [promise](std::optional<std::string> activity, bool completed) {
                // Both keys are set whatever the outcome: with no activity and `completed` false,
                // the script gets a null `activity_type` beside false.
                NativeDictionary outcome{{"activity_type", activity ? NativeValue(*activity) : NativeValue(NullValue{})},
                                         {"completed", completed}};
                promise.resolve(NativeValue(std::move(outcome)));
            });
        }
        return promise;
    }
};

VELMORA_INSTALL_BRIDGE(ShareSheetBridge)

}  // namespace velmora
