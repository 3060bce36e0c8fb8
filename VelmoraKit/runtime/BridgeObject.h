#pragma once
// The base of every native object that a script holds through a bridge class.
//
// A script object made by a bridge class wraps one shared reference to its native
// instance; native code may hold the same instance (a promise's completion, a
// preview). A bridge instance must never keep a JSCValue of the context that owns
// its script object: that cycle keeps the whole virtual machine alive after the run.
// Keep script callbacks in objects the context does not own (timers, pending work),
// or use JSCWeakValue.
//
// Where the script lets an instance go: each script object holds, in a private field,
// a native keeper that owns the InstanceHolder with the shared reference
// (ClassRegistry.h). When the engine collects the object it frees the keeper, and
// releaseKeeper (ClassRegistry.cpp; releaseNumberedKeeper where scripts run on the
// GLib API alone) deletes the holder, which drops the script's reference. The
// instance itself goes when native code holds no other reference.

#include <memory>
#include <string_view>

namespace velmora {

class BridgeObject : public std::enable_shared_from_this<BridgeObject> {
public:
    virtual ~BridgeObject() = default;
    // The native class name, e.g. "ColorBridge": the type notation of the class in
    // type-mismatch messages (the script sees it without "Bridge").
    virtual std::string_view bridgeClassName() const = 0;
    // Bytes held outside the engine (pixels, file contents). The engine's collector
    // only sees the small script object in front of them, so a script that drops many
    // large objects would fill memory before a collection is due: the collector is
    // told of these bytes whenever the object is handed to a script.
    virtual size_t nativeMemoryCost() const { return 0; }
};

}  // namespace velmora

// Declares the class name of a bridge class; put it in the class body.
#define VELMORA_BRIDGE_CLASS(Name)                                                \
public:                                                                          \
    static constexpr std::string_view className = #Name;                         \
    std::string_view bridgeClassName() const override { return className; }      \
                                                                                 \
private:
