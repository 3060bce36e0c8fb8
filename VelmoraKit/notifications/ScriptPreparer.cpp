/*
 * Runs one preparation and reports its end to the delegate. prepare() saves a new document or
 * opens an existing one, and both paths finish in succeed() or fail(), which update the flags
 * before they call the delegate, so it sees the final state.
 */
#include "VelmoraKit/notifications/ScriptPreparer.h"

#include <glib.h>

namespace velmora {

std::shared_ptr<ScriptPreparer> ScriptPreparer::create(std::shared_ptr<ScriptDocument> scriptDocument, bool shouldCreateScript) {
    return std::shared_ptr<ScriptPreparer>(new ScriptPreparer(std::move(scriptDocument), shouldCreateScript));
}

void ScriptPreparer::prepare() {
    isPreparing_ = true;
    if (shouldCreateScript_) createScript();
    else openScript();
}

void ScriptPreparer::fail() {
    isPreparing_ = false;
    if (auto d = delegate.lock()) d->scriptPreparerDidFail(*this);
}

void ScriptPreparer::succeed(const FileAttributes& attributes) {
    isPreparing_ = false;
    isPrepared_ = true;
    if (auto d = delegate.lock()) d->scriptPreparerDidPrepare(*this, attributes);
}

void ScriptPreparer::createScript() {
    // The callback holds the preparer weakly: a pending save does not keep it alive, and when it
    // is gone no outcome is reported.
    std::weak_ptr<ScriptPreparer> weak = weak_from_this();
    scriptDocument_->save([weak](bool saved) {
        auto self = weak.lock();
        if (!self) return;
        if (!saved) return self->fail();
        try {
            // The file exists now, so it has a document identifier.
            self->succeed(fileAttributes(self->scriptDocument_->fileURL()));
        } catch (const std::exception& error) {
            g_printerr("Could not read the attributes of the new script: %s\n", error.what());
            self->fail();
        }
    });
}

void ScriptPreparer::openScript() {
    // The file exists already, so its attributes are read before the document is opened. If that
    // fails, the document is never opened and the delegate is told before prepare() returns.
    FileAttributes attributes;
    try {
        attributes = fileAttributes(scriptDocument_->fileURL());
    } catch (const std::exception& error) {
        g_printerr("Could not read the attributes of the script: %s\n", error.what());
        return fail();
    }
    std::weak_ptr<ScriptPreparer> weak = weak_from_this();
    scriptDocument_->open([weak, attributes](bool opened) {
        auto self = weak.lock();
        if (!self) return;
        if (opened) self->succeed(attributes);
        else self->fail();
    });
}

}  // namespace velmora
