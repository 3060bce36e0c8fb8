#pragma once
// Follows an on-screen keyboard: its height and whether it shows, reported to a
// delegate with the keyboard's own animation. The events come from an injectable
// source; the desktop's source never fires, because a desktop keyboard takes no room
// on the screen.

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

struct KeyboardEvent {
    enum class Kind { willShow, willHide, willChangeFrame };
    Kind kind = Kind::willShow;
    std::optional<double> endFrameHeight;  // none: the event carried no end frame
    std::optional<double> duration;        // seconds
    std::optional<long> curve;
};

class KeyboardEventSource {
public:
    using Handler = std::function<void(const KeyboardEvent&)>;
    virtual ~KeyboardEventSource() = default;
    // Starts delivering events; one handler at a time. Stopping ends delivery.
    virtual void start(Handler handler) = 0;
    virtual void stop() = 0;

    // The desktop's source: no event ever arrives.
    static std::shared_ptr<KeyboardEventSource> desktop();
};

class KeyboardObserver;

class KeyboardObserverDelegate {
public:
    struct Animation {
        double duration = 0;
        unsigned long curveOptions = 0;  // the curve in the bits an animation keeps it (curve << 16)
    };
    virtual ~KeyboardObserverDelegate() = default;
    virtual void keyboardWillShow(KeyboardObserver&, double height, std::optional<Animation>) {}
    virtual void keyboardWillHide(KeyboardObserver&, std::optional<Animation>) {}
    virtual void keyboardWillChangeHeight(KeyboardObserver&, double height, std::optional<Animation>) {}
};

class KeyboardObserver {
public:
    explicit KeyboardObserver(std::shared_ptr<KeyboardEventSource> source = KeyboardEventSource::desktop());
    ~KeyboardObserver();
    KeyboardObserver(const KeyboardObserver&) = delete;
    KeyboardObserver& operator=(const KeyboardObserver&) = delete;

    std::weak_ptr<KeyboardObserverDelegate> delegate;
    double keyboardHeight() const { return keyboardHeight_; }
    bool isKeyboardVisible() const { return isKeyboardVisible_; }

    // The app went to the background or came back: the keyboard is not followed meanwhile.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    static double keyboardHeight(const KeyboardEvent& event);
    static std::optional<KeyboardObserverDelegate::Animation> animation(const KeyboardEvent& event);

private:
    void install();
    void remove();
    void handle(const KeyboardEvent& event);

    std::shared_ptr<KeyboardEventSource> source_;
    double keyboardHeight_ = 0;
    bool isKeyboardVisible_ = false;
    bool installed_ = false;
};

}  // namespace velmora
