/*
 * Turns the arguments of one command line into a request that the rest of the app can act on. A
 * single pass over the arguments sets the option fields and collects everything else as positional
 * texts. A second pass then sorts those texts into URLs kept as typed and files turned into file
 * URIs, unless sharing was asked for. Nothing here throws for a bad option: the message goes into
 * the request's error field and reading goes on, so a caller has to look at that field before it
 * uses the rest.
 */
#include "Velmora/shell/model/CommandLineRequest.h"

#include "Velmora/shell/model/OpenURLAction.h"
#include "desktop/services/URIComponents.h"
#include "platform/GRef.h"

#include <glib.h>

#include <cstring>
#include <filesystem>

namespace velmora {

namespace {

// Accepts plain digits only, so a sign, a space or an empty text gives nothing. The limit of nine
// digits keeps the largest value at 999999999, which fits an unsigned long on every platform, so
// std::stoul cannot throw here.
std::optional<std::size_t> parseIndex(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return static_cast<std::size_t>(std::stoul(text));
}

// The file an option names after its first `nameLength` characters, made absolute: the
// running app reads it, and its folder need not be the caller's.
std::optional<std::string> absoluteFile(const std::string& argument, std::size_t nameLength, const std::string& cwd,
                                        CommandLineRequest& request) {
    // The name length counts the "=" too: "--continue-activity=" has 20 characters, so the file
    // starts at offset 20. The error text takes one character less to show the option without its
    // "=".
    std::filesystem::path file(argument.substr(nameLength));
    if (file.empty()) {
        request.error = argument.substr(0, nameLength - 1) + " takes a file: " + argument;
        return std::nullopt;
    }
    // The path is tidied as text only, without touching the disk, so the file need not exist yet.
    // With "/home/a" as the folder, "../x.json" becomes "/home/x.json".
    return (file.is_relative() ? std::filesystem::path(cwd) / file : file).lexically_normal().string();
}

}  // namespace

// The text is built once and lives until the process ends, so callers may keep the reference.
const std::string& commandLineUsage() {
    static const std::string usage =
        "usage: velmora [OPTION...] [URL | FILE]\n"
        "\n"
        "Opens the Velmora window; a second `velmora ...` hands its arguments to the running app.\n"
        "\n"
        "  URL                          a velmora: URL (velmora:///run?scriptName=NAME runs a script)\n"
        "                               or a documentation link, exactly as typed\n"
        "  FILE                         a .velmora export file to import\n"
        "  --quick-action=N             runs quick action N of the launcher entry; the first is 0\n"
        "  --continue-activity=FILE     a user activity (a search result, a widget tap) as JSON\n"
        "  --opened-notification=FILE   with a URL: the clicked notification that opened it, as the\n"
        "                               notification agent writes it (the file is removed)\n"
        "  --share FILE|URI|TEXT...     runs a script you pick on the items (a picture as an image too)\n"
        "  --new-window                 the documentation in a window of its own\n"
        "  --background                 no window: delivers scheduled notifications (at login)\n"
        "  -h, --help                   show this text\n"
        "  --version                    show the version\n"
        "\n"
        "After \"--\" every argument is a file or URL, even one that starts with \"-\".\n";
    return usage;
}

CommandLineRequest parseCommandLine(const std::vector<std::string>& arguments, const std::string& cwd) {
    // When several arguments are wrong, the last message replaces the earlier ones. A correct
    // option later on does not clear an error that is already set.
    CommandLineRequest request;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.rfind("--quick-action=", 0) == 0) {
            request.quickAction = parseIndex(argument.substr(15));
            if (!request.quickAction) request.error = "--quick-action takes a number: " + argument;
        } else if (!optionsEnded && argument.rfind("--continue-activity=", 0) == 0) {
            request.activityFile = absoluteFile(argument, 20, cwd, request);
        } else if (!optionsEnded && argument.rfind("--opened-notification=", 0) == 0) {
            request.openedNotificationFile = absoluteFile(argument, 22, cwd, request);
        } else if (!optionsEnded && argument.rfind("--test-memory-limit-mb=", 0) == 0) {
            // The value is widened to 64 bits before the shift, which turns megabytes into bytes:
            // 512 becomes 536870912. Nine digits shifted by 20 bits stay well inside that range.
            auto megabytes = parseIndex(argument.substr(23));
            if (!megabytes) request.error = "--test-memory-limit-mb takes a number: " + argument;
            else request.testMemoryLimitBytes = std::uint64_t(*megabytes) << 20;
        } else if (!optionsEnded && argument == "--exit-after-first-frame") {
            request.exitAfterFirstFrame = true;
        } else if (!optionsEnded && argument == "--background") {
            request.background = true;
        } else if (!optionsEnded && argument == "--new-window") {
            request.newWindow = true;
        } else if (!optionsEnded && argument == "--share") {
            request.share = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            request.help = true;
        } else if (!optionsEnded && argument == "--version") {
            request.version = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // A file whose name starts with "-" follows "--" (or is given as ./-name).
            request.error = "Unknown option " + argument + "\nTry 'velmora --help' for more.";
        } else {
            // Reached by texts without a leading "-", by everything after "--", and by a lone "-",
            // which the size test above keeps from counting as an unknown option.
            positional.push_back(argument);
        }
    }
    if (request.share) {
        // Shared items are read as such later (ShareRequest.h).
        request.shareArguments = std::move(positional);
        // Returning here leaves the URL list empty, so shared texts skip the sorting below and a
        // plain word is not mistaken for a file name.
        return request;
    }
    for (const std::string& argument : positional) {
        // A URL is kept exactly as typed, and so is a text with a scheme that is no URL
        // for a broken escape: the app says what is wrong with it, rather than that no
        // file has its type. Anything else (no scheme, or an existing file) is a file,
        // made absolute against the caller's folder, as a file URI.
        auto components = URIComponents::parse(argument);
        GCharPtr peeked(g_uri_parse_scheme(argument.c_str()));
        // A scheme of one letter does not count, so "C:notes" is handled as a file name.
        const bool namesScheme = components ? components->scheme() && components->scheme()->size() > 1
                                            : peeked && std::strlen(peeked.get()) > 1 && escapeProblem(argument);
        std::filesystem::path asPath(argument);
        if (asPath.is_relative()) asPath = std::filesystem::path(cwd) / asPath;
        // With an error code, the existence check reports a failure as false instead of throwing.
        // A path that cannot be examined therefore counts as no existing file.
        std::error_code error;
        bool isFile = std::filesystem::exists(asPath, error);
        if (namesScheme && !isFile) {
            request.urls.push_back(argument);
        } else {
            GCharPtr uri(g_filename_to_uri(asPath.lexically_normal().c_str(), nullptr, nullptr));
            if (uri) request.urls.emplace_back(uri.get());
        }
    }
    return request;
}

}  // namespace velmora
