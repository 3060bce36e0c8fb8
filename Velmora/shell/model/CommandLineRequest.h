#pragma once
// What one `velmora …` command line asks for. URLs are kept exactly as typed (case and
// escapes reach the router unchanged); anything that is not a URL with a scheme, or
// that names an existing file, is a file, made absolute against the caller's folder
// and handed on as a file:// URI.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct CommandLineRequest {
    std::vector<std::string> urls;  // URLs as typed; files as file:// URIs
    std::optional<std::size_t> quickAction;
    std::optional<std::string> activityFile;  // made absolute like a file
    // The record of the notification whose click opened the URL (the notification agent
    // writes it), made absolute like a file.
    std::optional<std::string> openedNotificationFile;
    bool exitAfterFirstFrame = false;
    // Test hook, not a configuration (no usage text names it): "--test-memory-limit-mb=N"
    // lowers the bound on how much the app may grow during a run, so a test reaches it in
    // a moment. Taken by the instance that starts.
    std::optional<std::uint64_t> testMemoryLimitBytes;
    bool background = false;  // the resident, windowless instance
    bool share = false;       // --share: the arguments are items shared with a script
    bool newWindow = false;   // --new-window: the documentation while the main window shows
    std::vector<std::string> shareArguments;  // as typed; see ShareRequest.h
    bool help = false;     // --help or -h: the usage, printed before anything starts
    bool version = false;  // --version
    std::optional<std::string> error;  // an unknown option or a malformed value
};

// What `velmora --help` prints.
const std::string& commandLineUsage();

// Reads the arguments after the program name; `cwd` resolves relative file names.
CommandLineRequest parseCommandLine(const std::vector<std::string>& arguments, const std::string& cwd);

}  // namespace velmora
