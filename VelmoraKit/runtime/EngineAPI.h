#pragma once
// The parts of JavaScriptCore's C API the runtime uses where the GLib API costs too
// much per call (a GObject per value, a wrapper-table lookup, varargs boxed in
// GValues), and the functions of its GLib layer that join the two. libjavascriptcoregtk
// exports them but installs no header for them, so they are declared here, in their
// own names, for the runtime's sources only: never include this from a public header
// (its JSValueRef is not velmora::OwnedValue). They are looked up at run time and used
// only where EngineInternals.h says so; every user has a GLib API path beside them.
//
// A raw engine value is kept alive by the engine only while it is on the stack; one
// kept past the current call must be protected (JSValueProtect) or held by a JSCValue,
// and released before its context goes.

#include "platform/GRef.h"

#include <jsc/jsc.h>

#include <cstddef>
#include <type_traits>
#include <utility>

typedef const struct OpaqueJSContextGroup* JSContextGroupRef;
typedef const struct OpaqueJSContext* JSContextRef;
typedef struct OpaqueJSContext* JSGlobalContextRef;
typedef struct OpaqueJSString* JSStringRef;
typedef const struct OpaqueJSValue* JSValueRef;
typedef struct OpaqueJSValue* JSObjectRef;

typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
typedef JSValueRef (*JSObjectCallAsFunctionCallback)(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                                     size_t argumentCount, const JSValueRef arguments[],
                                                     JSValueRef* exception);

typedef struct OpaqueJSWeak* JSWeakRef;
typedef struct OpaqueJSClass* JSClassRef;

// The kinds JSValueGetType answers.
enum JSType { kJSTypeUndefined, kJSTypeNull, kJSTypeBoolean, kJSTypeNumber, kJSTypeString, kJSTypeObject, kJSTypeSymbol,
              kJSTypeBigInt };

// The kinds of typed array JSObjectMakeTypedArrayWithBytesNoCopy makes, in the
// engine's order.
enum JSTypedArrayType { kJSTypedArrayTypeInt8Array, kJSTypedArrayTypeInt16Array, kJSTypedArrayTypeInt32Array,
                        kJSTypedArrayTypeUint8Array, kJSTypedArrayTypeUint8ClampedArray, kJSTypedArrayTypeUint16Array,
                        kJSTypedArrayTypeUint32Array, kJSTypedArrayTypeFloat32Array, kJSTypedArrayTypeFloat64Array };
typedef void (*JSTypedArrayBytesDeallocator)(void* bytes, void* deallocatorContext);

// A class of objects with native data, as JSClassCreate takes it. Only `attributes`
// and `finalize` are used here; the other members must stay null. The layout is the
// engine's.
typedef void (*JSObjectFinalizeCallback)(JSObjectRef object);
struct JSClassDefinition {
    int version = 0;
    unsigned attributes = 0;
    const char* className = nullptr;
    JSClassRef parentClass = nullptr;
    const void* staticValues = nullptr;
    const void* staticFunctions = nullptr;
    void* initialize = nullptr;
    JSObjectFinalizeCallback finalize = nullptr;
    void* hasProperty = nullptr;
    void* getProperty = nullptr;
    void* setProperty = nullptr;
    void* deleteProperty = nullptr;
    void* getPropertyNames = nullptr;
    void* callAsFunction = nullptr;
    void* callAsConstructor = nullptr;
    void* hasInstance = nullptr;
    void* convertToType = nullptr;
};
// Attribute of a JSClassDefinition: its objects get no prototype of their own class.
constexpr unsigned kJSClassAttributeNoAutomaticPrototype = 1 << 1;

// Attribute of JSObjectSetProperty: not enumerable.
constexpr unsigned kJSPropertyAttributeDontEnum = 1 << 2;

// The engine's functions are looked up in the loaded engine library when the runtime
// first needs them (engine::internalsUsable), not by the dynamic linker: the library
// installs no header for any of them, so an update of it may drop or change one, and
// a program must still start then, on the GLib API alone. Call none of them unless
// engine::internalsUsable() answered true: until then they are null.
//
// Their signatures, as the engine defines them; only their types are used here.
namespace engine_signature {
// The engine's lock, held across several calls of this API so that they do not each
// take and release it (it is recursive).
void JSLock(JSContextRef ctx);
void JSUnlock(JSContextRef ctx);

// A weak reference to one object: JSWeakGetObject answers null from the collection
// that found the object dead on, before its memory can hold anything else. Release
// it while its engine lives.
JSWeakRef JSWeakCreate(JSContextGroupRef group, JSObjectRef object);
void JSWeakRelease(JSContextGroupRef group, JSWeakRef weak);
JSObjectRef JSWeakGetObject(JSWeakRef weak);

// Objects with native data: `finalize` of the class is called with the object when
// the engine frees it, where JSObjectGetPrivate still answers the data.
JSClassRef JSClassCreate(const JSClassDefinition* definition);
JSObjectRef JSObjectMake(JSContextRef ctx, JSClassRef jsClass, void* data);
void* JSObjectGetPrivate(JSObjectRef object);
// The target of a proxy, null for any other object; a revoked proxy still answers its
// target.
JSObjectRef JSObjectGetProxyTarget(JSObjectRef object);

JSContextGroupRef JSContextGetGroup(JSContextRef ctx);
JSGlobalContextRef JSGlobalContextRetain(JSGlobalContextRef ctx);
void JSGlobalContextRelease(JSGlobalContextRef ctx);
JSGlobalContextRef JSContextGetGlobalContext(JSContextRef ctx);
// One line per call frame, innermost first: "#N name() at SOURCE_URL:LINE" (no ":LINE"
// for native frames).
JSStringRef JSContextCreateBacktrace(JSContextRef ctx, unsigned maxStackSize);
void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit, JSShouldTerminateCallback callback,
                                         void* context);

JSStringRef JSStringCreateWithUTF8CString(const char* string);
JSStringRef JSStringCreateWithCharacters(const unsigned short* characters, size_t length);
const unsigned short* JSStringGetCharactersPtr(JSStringRef string);
size_t JSStringGetLength(JSStringRef string);
void JSStringRelease(JSStringRef string);
JSStringRef JSValueToStringCopy(JSContextRef ctx, JSValueRef value, JSValueRef* exception);

JSValueRef JSValueMakeUndefined(JSContextRef ctx);
JSValueRef JSValueMakeNull(JSContextRef ctx);
JSValueRef JSValueMakeNumber(JSContextRef ctx, double number);
JSValueRef JSValueMakeBoolean(JSContextRef ctx, bool boolean);
JSValueRef JSValueMakeString(JSContextRef ctx, JSStringRef string);
JSValueRef JSValueMakeFromJSONString(JSContextRef ctx, JSStringRef string);
JSType JSValueGetType(JSContextRef ctx, JSValueRef value);
bool JSValueIsObject(JSContextRef ctx, JSValueRef value);
bool JSValueIsUndefined(JSContextRef ctx, JSValueRef value);
bool JSValueIsNull(JSContextRef ctx, JSValueRef value);
bool JSValueIsNumber(JSContextRef ctx, JSValueRef value);
bool JSValueIsBoolean(JSContextRef ctx, JSValueRef value);
bool JSValueIsString(JSContextRef ctx, JSValueRef value);
double JSValueToNumber(JSContextRef ctx, JSValueRef value, JSValueRef* exception);
bool JSValueToBoolean(JSContextRef ctx, JSValueRef value);
JSObjectRef JSValueToObject(JSContextRef ctx, JSValueRef value, JSValueRef* exception);
void JSValueProtect(JSContextRef ctx, JSValueRef value);
void JSValueUnprotect(JSContextRef ctx, JSValueRef value);

bool JSObjectIsFunction(JSContextRef ctx, JSObjectRef object);
JSValueRef JSObjectCallAsFunction(JSContextRef ctx, JSObjectRef object, JSObjectRef thisObject, size_t argumentCount,
                                  const JSValueRef arguments[], JSValueRef* exception);
void JSObjectSetPropertyForKey(JSContextRef ctx, JSObjectRef object, JSValueRef propertyKey, JSValueRef value,
                               unsigned attributes, JSValueRef* exception);
JSObjectRef JSObjectMakeFunctionWithCallback(JSContextRef ctx, JSStringRef name,
                                             JSObjectCallAsFunctionCallback callAsFunction);
JSObjectRef JSObjectMakeError(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
// A typed array over native bytes, which stay where they are: scripts read and write
// them in place. `bytesDeallocator` (may be null) is called when the array's buffer
// is collected, which is when the bytes may go.
JSObjectRef JSObjectMakeTypedArrayWithBytesNoCopy(JSContextRef ctx, JSTypedArrayType arrayType, void* bytes,
                                                  size_t byteLength, JSTypedArrayBytesDeallocator bytesDeallocator,
                                                  void* deallocatorContext, JSValueRef* exception);
JSObjectRef JSObjectMakeArray(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
void JSObjectSetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                         unsigned attributes, JSValueRef* exception);

// The engine's context and values behind the GLib ones, and back: functions of the
// library's GLib layer, exported with C++ linkage. The last two answer the one
// wrapper of a value or context (a new reference), made when there is none; their
// return type stands in for the library's own one-pointer reference holder, which it
// matches in layout and in how it is returned (a class with a destructor, returned
// through memory the caller provides): the start check tries both.
JSGlobalContextRef jscContextGetJSContext(JSCContext* context);
JSValueRef jscValueGetJSValue(JSCValue* value);
velmora::GRef<JSCValue> jscContextGetOrCreateValue(JSCContext* context, JSValueRef value);
// The one JSCContext of an engine context (a new reference), made when there is none.
velmora::GRef<JSCContext> jscContextGetOrCreate(JSGlobalContextRef context);

// A member function of the engine's virtual machine, exported with C++ linkage, called
// with the machine as its one argument (a context group is the machine): runs every
// microtask queued, and those they queue, until none is left. Called from a function a
// script called, it runs them inside that call (ExecutionTimeLimit.h).
void VMDrainMicrotasks(JSContextGroupRef group);
}  // namespace engine_signature

#define VELMORA_ENGINE_C_FUNCTIONS(X) \
    X(JSLock) \
    X(JSUnlock) \
    X(JSWeakCreate) \
    X(JSWeakRelease) \
    X(JSWeakGetObject) \
    X(JSClassCreate) \
    X(JSObjectMake) \
    X(JSObjectGetPrivate) \
    X(JSObjectGetProxyTarget) \
    X(JSContextGetGroup) \
    X(JSGlobalContextRetain) \
    X(JSGlobalContextRelease) \
    X(JSContextGetGlobalContext) \
    X(JSContextCreateBacktrace) \
    X(JSReportExtraMemoryCost) \
    X(JSContextGroupSetExecutionTimeLimit) \
    X(JSStringCreateWithUTF8CString) \
    X(JSStringCreateWithCharacters) \
    X(JSStringGetCharactersPtr) \
    X(JSStringGetLength) \
    X(JSStringRelease) \
    X(JSValueToStringCopy) \
    X(JSValueMakeUndefined) \
    X(JSValueMakeNull) \
    X(JSValueMakeNumber) \
    X(JSValueMakeBoolean) \
    X(JSValueMakeString) \
    X(JSValueMakeFromJSONString) \
    X(JSValueGetType) \
    X(JSValueIsObject) \
    X(JSValueIsUndefined) \
    X(JSValueIsNull) \
    X(JSValueIsNumber) \
    X(JSValueIsBoolean) \
    X(JSValueIsString) \
    X(JSValueToNumber) \
    X(JSValueToBoolean) \
    X(JSValueToObject) \
    X(JSValueProtect) \
    X(JSValueUnprotect) \
    X(JSObjectIsFunction) \
    X(JSObjectCallAsFunction) \
    X(JSObjectSetPropertyForKey) \
    X(JSObjectMakeFunctionWithCallback) \
    X(JSObjectMakeError) \
    X(JSObjectMakeTypedArrayWithBytesNoCopy) \
    X(JSObjectMakeArray) \
    X(JSObjectSetProperty)
#define VELMORA_ENGINE_GLIB_FUNCTIONS(X) \
    X(jscContextGetJSContext) \
    X(jscValueGetJSValue) \
    X(jscContextGetOrCreateValue) \
    X(jscContextGetOrCreate) \
    X(VMDrainMicrotasks)

namespace velmora::engine {

static_assert(sizeof(GRef<JSCValue>) == sizeof(void*) && !std::is_trivially_copyable_v<GRef<JSCValue>>,
              "GRef must be returned as the engine's reference holder is: one pointer, through memory");

// The engine's functions, once looked up; null ones are missing from the library.
struct Functions {
#define VELMORA_ENGINE_POINTER(name) decltype(&::engine_signature::name) name = nullptr;
    VELMORA_ENGINE_C_FUNCTIONS(VELMORA_ENGINE_POINTER)
    VELMORA_ENGINE_GLIB_FUNCTIONS(VELMORA_ENGINE_POINTER)
#undef VELMORA_ENGINE_POINTER
};
extern Functions functions;

}  // namespace velmora::engine

// The functions under their own names, so that the runtime's sources read as the
// engine's C API does.
#define VELMORA_ENGINE_FORWARD(name)                                              \
    template <typename... A>                                                      \
    inline auto name(A&&... arguments) {                                          \
        return velmora::engine::functions.name(std::forward<A>(arguments)...);    \
    }
VELMORA_ENGINE_C_FUNCTIONS(VELMORA_ENGINE_FORWARD)
VELMORA_ENGINE_GLIB_FUNCTIONS(VELMORA_ENGINE_FORWARD)
#undef VELMORA_ENGINE_FORWARD

// Short names inside the runtime's namespace, where JSValueRef is the GLib holder
// (velmora::engine::Value and the others, CallContext.h).
#include "VelmoraKit/runtime/CallContext.h"
