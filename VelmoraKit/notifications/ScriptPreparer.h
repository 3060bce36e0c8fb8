#pragma once
// Makes a script's document ready for the script screen: creates the file of a new
// script, or opens an existing one, and learns the file's document identifier.

#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/storage/ScriptDocument.h"

#include <memory>

namespace velmora {

class ScriptPreparer;

class ScriptPreparerDelegate {
public:
    virtual ~ScriptPreparerDelegate() = default;
    virtual void scriptPreparerDidPrepare(ScriptPreparer& preparer, const FileAttributes& attributes) = 0;
    virtual void scriptPreparerDidFail(ScriptPreparer& preparer) = 0;
};

class ScriptPreparer : public std::enable_shared_from_this<ScriptPreparer> {
public:
    static std::shared_ptr<ScriptPreparer> create(std::shared_ptr<ScriptDocument> scriptDocument, bool shouldCreateScript);

    // Returns at once; the outcome reaches the delegate on the main queue.
    void prepare();

    bool isPreparing() const { return isPreparing_; }
    bool isPrepared() const { return isPrepared_; }
    const std::shared_ptr<ScriptDocument>& scriptDocument() const { return scriptDocument_; }
    std::weak_ptr<ScriptPreparerDelegate> delegate;

private:
    ScriptPreparer(std::shared_ptr<ScriptDocument> scriptDocument, bool shouldCreateScript)
        : scriptDocument_(std::move(scriptDocument)), shouldCreateScript_(shouldCreateScript) {}
    void createScript();
    void openScript();
    void fail();
    void succeed(const FileAttributes& attributes);

    bool isPreparing_ = false;
    bool isPrepared_ = false;
    std::shared_ptr<ScriptDocument> scriptDocument_;
    bool shouldCreateScript_;
};

}  // namespace velmora
