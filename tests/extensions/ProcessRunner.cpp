#include "ProcessRunner.h"

#include "platform/GRef.h"

#include <gio/gio.h>

namespace velmora::test {

ProcessResult runTool(const std::string& tool, const std::vector<std::string>& arguments, const std::string& input) {
    std::string path = std::string(VELMORA_BIN_DIR) + "/" + tool;
    std::vector<const char*> argv{path.c_str()};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    auto process = adoptGRef(g_subprocess_newv(argv.data(),
                                               GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDERR_PIPE),
                                               &error));
    ProcessResult result;
    if (!process) {
        result.err = error ? error->message : "spawn failed";
        if (error) g_error_free(error);
        return result;
    }
    char* out = nullptr;
    char* err = nullptr;
    g_subprocess_communicate_utf8(process.get(), input.c_str(), nullptr, &out, &err, &error);
    if (error) g_error_free(error);
    result.out = out ? out : "";
    result.err = err ? err : "";
    g_free(out);
    g_free(err);
    result.exitStatus = g_subprocess_get_if_exited(process.get()) ? g_subprocess_get_exit_status(process.get()) : -1;
    return result;
}

}  // namespace velmora::test
