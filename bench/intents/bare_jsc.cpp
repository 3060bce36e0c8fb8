// Creates one JavaScriptCore context, evaluates the given script body as a function and
// prints its result: the least any headless run has to do.

#include <jsc/jsc.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string body = argc > 1 ? argv[1] : "return 1";
    std::string source = "(function() {\n" + body + "\n})()";
    JSCContext* context = jsc_context_new();
    JSCValue* result = jsc_context_evaluate(context, source.c_str(), -1);
    char* text = jsc_value_to_string(result);
    std::printf("%s\n", text);
    g_free(text);
    g_object_unref(result);
    g_object_unref(context);
    return 0;
}
