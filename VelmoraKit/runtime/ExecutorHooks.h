#pragma once
// The run context of a script: how bridges present interface and hand results to
// whoever started the run.
//
// Bridges never present anything themselves; they ask the hooks of the run they
// serve. The owner of a run names them in its RunRequest; the run keeps them in its
// RunScope, where bridges find them from the context that calls them
// (ExecutorHooks::of, ExecutorHooks::ofCurrentCall). A run without hooks presents
// nothing: callers skip the operation when there are none.
//
// Contract every caller relies on:
//   - All operations are called on the main thread, and every callback and
//     completion they are given is called on the main thread.
//   - Presentations return at once; `fullscreen` asks for a full-screen presentation
//     instead of a sheet; `didDismiss`, when given, is called once when the user has
//     dismissed what was presented.
//   - An operation with a completion calls it exactly once.
//   - A refused request either throws (operations marked "may throw": throw a
//     LocalizedError whose text the bridge raises in the script) or completes with
//     an error (a std::exception_ptr, whose text the bridge uses to reject the
//     script's promise).
//
// Types owned by other parts of the system are forward-declared here; the headers
// that define them are named beside each.

#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"
#include "VelmoraKit/core/URLOpener.h"
#include "VelmoraKit/core/WidgetFamily.h"
#include "platform/PlatformImage.h"
#include "platform/Result.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef struct _GtkWidget GtkWidget;    // a view placed in the host's hierarchy
typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCContext JSCContext;

namespace velmora {

class WidgetData;                 // VelmoraKit/widgets/WidgetData.h
class ExecutorHooksAlertBuilder;  // run contexts: one alert, filled and presented by the alert bridge
class UITableBridge;              // the table bridge
class MailBridgeAttachment;       // the mail bridge
class MessageBridgeAttachment;    // the message bridge
class EventStore;                 // the calendar bridges: the store of calendars and events
class CalendarEventItem;          // one calendar event of the store
class CalendarItem;               // one calendar of the store

// Where a run happens.
enum class ExternalExecutorSource { hostApp, actionExtension, siriIntent, notification, widget };

// Whether a feature may be used in this context, with the message the script sees when not.
struct FeatureAllowance {
    static FeatureAllowance allowed() { return {}; }
    static FeatureAllowance disallowed(std::string message) { return FeatureAllowance{std::move(message)}; }
    bool isAllowed() const { return !disallowedMessage.has_value(); }
    std::optional<std::string> disallowedMessage;
};

// The tree of JSON-like values the JSON preview shows.
struct JSONPreviewEntity {
    using Array = std::vector<JSONPreviewEntity>;
    using Dictionary = std::map<std::string, JSONPreviewEntity>;
    struct Null {
        bool operator==(const Null&) const = default;
    };
    std::variant<Array, Dictionary, std::string, int64_t, double, bool, Null> value;
    bool operator==(const JSONPreviewEntity&) const = default;
};

// The mode of the date picker.
enum class DateMode { time, date, dateAndTime };

enum class ImagePickerSource { camera, photoLibrary };

using platform::PlatformImage;
using platform::Result;

class ExecutorHooks {
public:
    using Dismissed = std::function<void()>;  // may be empty: nobody waits for the dismissal
    using ErrorCompletion = std::function<void(std::exception_ptr /* null on success */)>;

    virtual ~ExecutorHooks() = default;

    // The hooks of the run `ctx` belongs to (a run's main or module context); null
    // for a context of no run or a run without hooks.
    static std::shared_ptr<ExecutorHooks> of(JSCContext* ctx);
    // The hooks of the run whose script is calling into native code right now (the
    // engine's current context); null outside such a call. Work that finishes later
    // keeps what this returned at the call.
    static std::shared_ptr<ExecutorHooks> ofCurrentCall();

    // 1. Where the run happens.
    virtual ExternalExecutorSource source() const = 0;
    // 2. Opens URLs for the host; may be null.
    virtual std::shared_ptr<URLOpener> urlOpener() const = 0;
    // 3. Bound on images bridges load for the script (longer side at most the larger dimension).
    virtual std::optional<Size> maximumReadImageSize() const = 0;
    // 4. Seconds the location bridge waits for a position.
    virtual double currentLocationTimeout() const = 0;

    // 5. Presents a file.
    virtual void presentQuickLook(const std::string& fileURL, bool fullscreen, Dismissed didDismiss) = 0;
    // 6.-7. Presents text or an image.
    virtual void presentPreview(const std::string& text, bool fullscreen, Dismissed didDismiss) = 0;
    virtual void presentPreview(const PlatformImage& image, bool fullscreen, Dismissed didDismiss) = 0;
    // 8.-10. May throw.
    virtual void presentPreview(const JSONPreviewEntity& json, bool fullscreen, Dismissed didDismiss) = 0;
    virtual void presentPreview(const std::shared_ptr<UITableBridge>& table, bool fullscreen, Dismissed didDismiss) = 0;
    virtual void presentPreview(const std::shared_ptr<CalendarEventItem>& event, bool fullscreen, Dismissed didDismiss) = 0;
    // 11. May throw.
    virtual void presentPreview(const std::shared_ptr<WidgetData>& widget, WidgetFamily family, Dismissed didDismiss) = 0;

    // 12. May throw.
    virtual void presentMailCompose(const std::optional<std::vector<std::string>>& toRecipients,
                                    const std::optional<std::vector<std::string>>& ccRecipients,
                                    const std::optional<std::vector<std::string>>& bccRecipients,
                                    const std::optional<std::string>& subject, const std::optional<std::string>& body,
                                    bool isBodyHTML, const std::vector<std::shared_ptr<MailBridgeAttachment>>& attachments,
                                    const std::optional<std::string>& preferredSendingEmailAddress,
                                    ErrorCompletion completion) = 0;
    // 13. May throw.
    virtual void presentMessageCompose(const std::optional<std::vector<std::string>>& recipients,
                                       const std::optional<std::string>& subject, const std::optional<std::string>& body,
                                       const std::vector<std::shared_ptr<MessageBridgeAttachment>>& attachments,
                                       ErrorCompletion completion) = 0;
    // 14. May throw.
    virtual void presentImagePicker(ImagePickerSource source, std::function<void(Result<PlatformImage>)> completion) = 0;
    // 15. A new builder for one alert. May throw.
    virtual std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() = 0;
    // 16. May throw. The completion (may be empty) gets the activity type name, if any, and whether it completed.
    virtual void presentActivitySheet(const NativeArray& activityItems,
                                      std::function<void(std::optional<std::string> activityType, bool completed)> completionHandler) = 0;
    // 17.-18. Completions get the picked or saved file paths.
    virtual void presentDocumentPickerForOpeningFile(const std::vector<std::string>& types, bool allowsMultipleSelection,
                                                     std::function<void(Result<std::vector<std::string>>)> completion) = 0;
    virtual void presentDocumentPickerForSavingFile(const std::string& fileURL,
                                                    std::function<void(Result<std::vector<std::string>>)> completion) = 0;
    // 19.-20. May throw.
    virtual void presentDatePicker(DateMode mode, std::optional<Date> minimumDate, std::optional<Date> maximumDate,
                                   int64_t minuteInterval, std::optional<Date> selectedDate,
                                   std::function<void(Result<Date>)> completion) = 0;
    virtual void presentCountDownTimerPicker(double countDownDuration, int64_t minuteInterval,
                                             std::function<void(Result<double>)> completion) = 0;
    // 21. May throw.
    virtual void speak(const std::string& text) = 0;
    // 22.-25. May throw.
    virtual void createEvent(const std::shared_ptr<EventStore>& store,
                             std::function<void(std::shared_ptr<CalendarEventItem>)> completion) = 0;
    virtual void edit(const std::shared_ptr<CalendarEventItem>& event, const std::shared_ptr<EventStore>& store,
                      std::function<void(std::shared_ptr<CalendarEventItem>)> completion) = 0;
    virtual void pickCalendars(const std::shared_ptr<EventStore>& store, bool allowMultiple,
                               std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)> completion) = 0;
    virtual void dictate(const std::string& locale, std::function<void(Result<std::string>)> completion) = 0;
    // 26.-30. May throw. `preferredSize` is the size the script asked its web view to have.
    virtual void presentWebsite(const std::string& url, bool prefersInApp, bool fullscreen, Dismissed didDismiss) = 0;
    virtual void presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL,
                                      std::optional<Size> preferredSize, bool fullscreen, Dismissed didDismiss) = 0;
    virtual void presentFileInWebView(const std::string& filePath, std::optional<Size> preferredSize, bool fullscreen,
                                      Dismissed didDismiss) = 0;
    virtual void presentURLInWebView(const std::string& url, std::optional<Size> preferredSize, bool fullscreen,
                                     Dismissed didDismiss) = 0;
    virtual void presentWebView(WebKitWebView* webView, bool fullscreen, Dismissed didDismiss) = 0;
    // A web view the script asked for cannot be made in this process (no display, or the
    // web engine not started). A context that refuses configured web views refuses here,
    // with its own error, so a script meets the same refusal wherever the process runs;
    // the others return and the web view's own error follows. May throw.
    virtual void webViewUnavailable() {}
    // 31. May throw.
    virtual void openXCallbackURL(const std::string& url,
                                  std::function<void(Result<std::map<std::string, std::string>>)> completion) = 0;

    // 32.-34. The run's result (Script.setShortcutOutput, Script.setWidget, Script.complete).
    virtual void setShortcutOutput(const std::optional<NativeValue>& output) = 0;
    virtual void setWidget(const std::shared_ptr<WidgetData>& widget) = 0;  // null: no widget
    virtual void completeScript() = 0;

    // 35.-36. Places a view (a web view) in the host's hierarchy; answers whether it could.
    virtual bool addToViewHierarchy(GtkWidget* view) = 0;
    virtual void removeFromViewHierarchy(GtkWidget* view) = 0;

    // 37.-40. Lines that do not come through the script's own context, and every use of
    // a deprecated member.
    virtual void logMessage(const std::string& message) = 0;
    virtual void logWarningMessage(const std::string& message) = 0;
    virtual void logErrorMessage(const std::string& message) = 0;
    virtual void logDeprecation(const std::string& apiName, const std::string& deprecationVersion,
                                const std::optional<std::string>& message) = 0;

    // 41.-42.
    virtual FeatureAllowance featureAllowanceForFileBookmarks() = 0;
    virtual FeatureAllowance featureAllowanceForContactNotes() = 0;
};

}  // namespace velmora
