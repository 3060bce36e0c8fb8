#pragma once
// What the install-hook probes record of each context: how often their hook ran there,
// and whether their class was already declared there when it ran.

#include "VelmoraKit/runtime/ClassRegistry.h"

#include <glib-object.h>
#include <jsc/jsc.h>

#include <map>
#include <string>
#include <string_view>

namespace velmora::test {

struct InstallRecord {
    // Kept on the context itself: a later context may take the address of a freed one.
    static void hookRan(JSCContext* ctx, std::string_view className, const char* key) {
        const GQuark quark = g_quark_from_string(key);
        g_object_set_qdata(G_OBJECT(ctx), quark, GINT_TO_POINTER(GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(ctx), quark)) + 1));
        if (ClassRegistry::of(ctx).classNamed(className)) declaredFirst(key) = true;
    }
    static int runsIn(JSCContext* ctx, const char* key) {
        return GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(ctx), g_quark_from_string(key)));
    }
    // Whether any context had the class declared before its hook ran.
    static bool& declaredFirst(const std::string& key) {
        static std::map<std::string, bool> declared;
        return declared[key];
    }
};

}  // namespace velmora::test
