/*
 * Keeps the keyboard's height and visibility up to date from a source's events and passes each
 * accepted event on to the delegate. Construction and return to the foreground start the source,
 * while destruction and the background stop it; installed_ keeps these calls paired however often
 * they repeat.
 */
#include "Velmora/editor/model/KeyboardObserver.h"

namespace velmora {

namespace {

class DesktopKeyboardEventSource : public KeyboardEventSource {
public:
    void start(Handler) override {}
    void stop() override {}
};

}  // namespace

std::shared_ptr<KeyboardEventSource> KeyboardEventSource::desktop() {
    return std::make_shared<DesktopKeyboardEventSource>();
}

// A null source is replaced by the desktop's, so source_ can be used without a check.
KeyboardObserver::KeyboardObserver(std::shared_ptr<KeyboardEventSource> source)
    : source_(source ? std::move(source) : KeyboardEventSource::desktop()) {
    install();
}

KeyboardObserver::~KeyboardObserver() {
    remove();
}

void KeyboardObserver::install() {
    if (installed_) return;
    installed_ = true;
    // The handler holds a bare pointer to this observer, which is why the destructor stops the
    // source and copying is disabled.
    source_->start([this](const KeyboardEvent& event) { handle(event); });
}

void KeyboardObserver::remove() {
    if (!installed_) return;
    source_->stop();
    installed_ = false;
}

void KeyboardObserver::applicationDidEnterBackground() {
    remove();
}

void KeyboardObserver::applicationWillEnterForeground() {
    install();
}

double KeyboardObserver::keyboardHeight(const KeyboardEvent& event) {
    return event.endFrameHeight.value_or(0);
}

std::optional<KeyboardObserverDelegate::Animation> KeyboardObserver::animation(const KeyboardEvent& event) {
    if (!event.duration || !event.curve) return std::nullopt;
    // Both duration and curve must be present; a curve of 7 becomes 458752.
    return KeyboardObserverDelegate::Animation{*event.duration, static_cast<unsigned long>(*event.curve) << 16};
}

void KeyboardObserver::handle(const KeyboardEvent& event) {
    // Locked once, so the delegate stays alive through its callback. The state is updated even
    // without a delegate, and before the call, so the callback reads the new values.
    auto owner = delegate.lock();
    switch (event.kind) {
    case KeyboardEvent::Kind::willShow:
        isKeyboardVisible_ = true;
        keyboardHeight_ = keyboardHeight(event);
        if (owner) owner->keyboardWillShow(*this, keyboardHeight_, animation(event));
        break;
    case KeyboardEvent::Kind::willHide:
        isKeyboardVisible_ = false;
        if (owner) owner->keyboardWillHide(*this, animation(event));
        break;
    case KeyboardEvent::Kind::willChangeFrame:
        // A frame change while hidden leaves the last height as it was.
        if (!isKeyboardVisible_) return;
        keyboardHeight_ = keyboardHeight(event);
        if (owner) owner->keyboardWillChangeHeight(*this, keyboardHeight_, animation(event));
        break;
    }
}

}  // namespace velmora
