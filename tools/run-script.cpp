// velmora-run-script [--timeout SECONDS] FILE [TEXT...]: runs one script file through the
// real Executor, as the app runs it (the script after its header, so error lines are the
// lines the editor shows), and prints what its delegate hears: log lines on standard output as they
// are logged ("warning:" and "error:" lines marked; a bridge's warning, such as a file that
// does not exist, and the use of a deprecated member are warnings too), then the end of
// the run and the value the run returned. Texts after the file reach the script as args.plainTexts. The run has
// no window: alerts, tables, previews and pickers are refused at once with an error the
// script can catch. Exits 0 when the run ended without error, 1 when it ended with one,
// 2 on bad usage, on a file it cannot read (only a regular file or a pipe, standard input
// as /dev/stdin included, of at most the size a script may have) or a text that is not
// UTF-8, when the run did
// not end within its time-out (60 seconds unless given), when it used more memory than a
// headless run may or when its output could not be written.
// A watchdog thread stops the run even when the script holds the main thread.

#include "VelmoraKit/core/ScriptInputItem.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/runcontexts/CommandLineExecutorHooks.h"
#include "VelmoraKit/runcontexts/HeadlessRunContext.h"
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"
#include "VelmoraKit/runtime/Executor.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "desktop/clipboard/ClipboardProgram.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "platform/FileCoordinator.h"
#include "platform/FileDescriptor.h"
#include "platform/HeadlessWatchdog.h"
#include "platform/MainQueue.h"
#include "platform/ProgramOptions.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

// One printed line per log line, its kind marked as every headless program marks it.
void printLogLine(LogLevel level, const std::string& message) { std::cout << headlessLogLine(level, message) << std::endl; }

class PrintingDelegate : public ExecutorDelegate {
public:
    bool ended = false;
    std::optional<std::string> error;

    void executorDidLog(Executor&, LogLevel level, const std::string& m) override { printLogLine(level, m); }
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override {
        if (ended) return;  // later reports (a timer after the end) are not part of this run's outcome
        ended = true;
        error = errorMessage;
    }
};

const char* const kUsage =
    "usage: velmora-run-script [--timeout SECONDS] FILE [TEXT...]\n"
    "\n"
    "Runs a script file headless and prints its log lines, how the run ended and the value\n"
    "it returned. FILE is a file or a pipe (/dev/stdin reads standard input) of at most 8 MB.\n"
    "TEXTs reach the script as args.plainTexts. The run has no window: alerts,\n"
    "tables, previews and pickers fail at once with an error.\n"
    "Lines in errors count from the first line after the script's header, as the editor\n"
    "shows them.\n"
    "\n"
    "  --timeout SECONDS  stop a run that has not ended after SECONDS (default 60)\n"
    "  -h, --help         show this text\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 the run ended without error, 1 it ended with an error, 2 bad usage, an\n"
    "unreadable file, a run past its time-out or its memory, or output that could not be written.\n";

int usage() {
    std::cerr << "usage: velmora-run-script [--timeout SECONDS] FILE [TEXT...]\n"
                 "Try 'velmora-run-script --help' for more." << std::endl;
    return 2;
}

// An ending of the watchdog: one line on standard error and exit 2, as for a run that
// did not end.
platform::HeadlessWatchdog::Ending stopping(const std::string& message) {
    return [line = "velmora-run-script: " + message + "\n"] {
        platform::HeadlessWatchdog::write(STDERR_FILENO, line);
        return 2;
    };
}

// Why `file` could not be read as a script, or nothing with its text in `text`. Only a
// regular file or a pipe (standard input through /dev/stdin, a FIFO) is a script, and
// of either at most `limit` bytes are read: a device such as /dev/zero never ends. A
// regular file is refused by its size, unread, and read under the shared lock every
// program takes to read a script: the app, the intents and the widgets write a missing
// header into the file in place, under the exclusive one, and a read beside that write
// saw a file cut short, even an empty one.
std::optional<std::string> readScriptInput(const std::filesystem::path& file, std::uint64_t limit, std::string& text) {
    const auto cannotRead = [&](const std::string& reason) { return "cannot read " + file.string() + ": " + reason; };
    // Without blocking: a FIFO's open would wait for a writer before anything is known
    // of it.
    platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return cannotRead(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return cannotRead(std::strerror(errno));
    const auto tooLarge = [&](std::optional<std::uintmax_t> size) {
        if (limit < maximumScriptSize)
            return file.string() + " is larger than the " + std::to_string(limit >> 20) + " MB a run may use";
        return file.string() + " is " + (size ? scriptSizeText(*size) + ", larger" : std::string("larger")) + " than the " +
               maximumScriptSizeText() + " a script may have";
    };
    try {
        if (S_ISREG(info.st_mode)) {
            if (std::uintmax_t(info.st_size) > limit) return tooLarge(std::uintmax_t(info.st_size));
            fd.reset();
            // A save cut short leaves its sidecar; the run reads what that save wrote, as
            // the app opens it.
            RecoverableSave::recover(file);
            platform::FileCoordinator coordinator;
            coordinator.coordinateReadingOpenFile(file, [&](int locked) {
                platform::FileDescriptor owned(locked);
                text = owned.readAll(limit);
            });
            return std::nullopt;
        }
        if (S_ISDIR(info.st_mode)) return cannotRead(std::strerror(EISDIR));
        if (!S_ISFIFO(info.st_mode)) return cannotRead("it is not a file or a pipe");
        // A pipe: wait for its writer (a FIFO opened before its writer reports nothing
        // until one comes), then read what it writes until it closes the pipe.
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return cannotRead(std::strerror(errno));
        pollfd waiting{fd.get(), POLLIN, 0};
        while (::poll(&waiting, 1, -1) < 0)
            if (errno != EINTR) return cannotRead(std::strerror(errno));
        text = fd.readAll(limit);
        return std::nullopt;
    } catch (const platform::FileTooLargeError&) {
        return tooLarge(std::nullopt);
    } catch (const platform::NotRegularFileError&) {
        return cannotRead("it is not a file or a pipe");
    } catch (const std::filesystem::filesystem_error& error) {
        return cannotRead(error.code().message());
    } catch (const std::system_error& error) {
        return cannotRead(error.code().message());
    } catch (const platform::FileCoordinatorError& error) {
        return cannotRead(error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Test hooks only (shortened limits for the tests), never named in the usage text.
    // They come first: the texts after the file are the script's own, whatever they say.
    std::vector<std::string> hooks;
    while (!arguments.empty() && arguments.front().starts_with("--test-")) {
        hooks.push_back(std::move(arguments.front()));
        arguments.erase(arguments.begin());
    }
    auto overrides = platform::HeadlessWatchdog::takeTestOverrides(hooks);
    if (!hooks.empty()) return usage();
    double timeoutSeconds = kCommandLineRunSeconds;
    // Options stand before the file; what follows it is the script's own. A file whose
    // name starts with "-" is given after "--" (or as ./-name).
    while (!arguments.empty() && arguments[0].size() > 1 && arguments[0][0] == '-') {
        if (arguments[0] == "--") {
            arguments.erase(arguments.begin());
            break;
        }
        if (auto status = platform::answerProgramOption(arguments[0], "velmora-run-script", kUsage)) return *status;
        if (arguments[0] != "--timeout" || arguments.size() < 2) return usage();
        char* end = nullptr;
        timeoutSeconds = std::strtod(arguments[1].c_str(), &end);
        if (*end || !(timeoutSeconds > 0)) return usage();
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty()) return usage();
    // A script's text is Unicode: bytes that are not UTF-8 would reach it as an empty
    // text, so such an argument is named instead of running the script on nothing.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const char* end = nullptr;
        if (g_utf8_validate(arguments[i].data(), static_cast<gssize>(arguments[i].size()), &end)) continue;
        char byte[8];
        std::snprintf(byte, sizeof byte, "%#04x", static_cast<unsigned char>(*end));
        std::cerr << "velmora-run-script: text " << i << " is not UTF-8 text (byte " << byte << " at offset "
                  << (end - arguments[i].data()) << ")" << std::endl;
        return 2;
    }
    platform::MainQueue::markMainThread();
    // An empty name has no absolute form; it is then read as given and fails as a
    // missing file does.
    std::error_code noAbsoluteForm;
    std::filesystem::path file = std::filesystem::absolute(arguments[0], noAbsoluteForm);
    if (noAbsoluteForm) file = arguments[0];
    auto ceiling = overrides.memoryCeilingBytes.value_or(kRunMemoryBytes);
    platform::HeadlessWatchdog watchdog(ceiling, stopping(outOfMemoryMessage(ceiling)));
    std::ostringstream seconds;
    seconds << timeoutSeconds;
    // A time-out longer than the clocks can count ("inf", or 1e10 meaning "no limit")
    // would wrap around to a deadline already past and stop the run at once: past a
    // century the run waits a century.
    constexpr double kLongestTimeoutSeconds = 100.0 * 365 * 24 * 3600;
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(std::min(timeoutSeconds, kLongestTimeoutSeconds)));
    // A pipe is read while its writer writes: one that never comes, or never closes it,
    // ends the wait at the time-out rather than never.
    watchdog.armDeadline(overrides.deadline.value_or(timeout + kHeadlessAnswerGrace),
                         stopping("nothing wrote " + file.string() + " to its end within the time-out (" + seconds.str() + " s)"));
    std::string text;
    if (auto failure = readScriptInput(file, std::min<std::uint64_t>(ceiling, maximumScriptSize), text)) {
        watchdog.claimAnswer();
        std::cerr << "velmora-run-script: " << *failure << std::endl;
        return 2;
    }

    ClipboardProgramPasteboard::installWhereDisplayAvailable();
    PrintingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    RunRequest request;
    for (size_t i = 1; i < arguments.size(); ++i) request.arguments.inputItems.push_back(ScriptInputItem::plainText(arguments[i]));
    request.scriptName = file.stem().string();
    // No window to present on: the run is what it is, a headless one, and says so.
    auto runContext = std::make_shared<CommandLineExecutorHooks>("velmora-run-script");
    // A web page's log lines are the run's too.
    runContext->setLogSink(printLogLine);
    request.hooks = runContext;
    const std::string notEnded = "the script did not end within its time-out (" + seconds.str() + " s)";
    watchdog.armDeadline(overrides.deadline.value_or(timeout + kHeadlessAnswerGrace), stopping(notEnded));

    // What the editor shows of the file, and what the app, intents and widgets run: the
    // script after its header. Lines in errors are then the lines the editor shows. A file
    // without a complete header runs whole, as the app shows it.
    request.fileInfo = Executor::FileInfo::forFile(file);
    try {
        text = FileVariablesManager::fileVariablesWithBody(text).body;
    } catch (const FileVariablesManagerError&) {
        // No complete header: the whole file is the script.
    }
    startWebEngineIfScriptNamesWebView(text, request.fileInfo.moduleDirectoryURL);
    request.source = std::move(text);
    executor.execute(std::move(request));

    // The main loop's wait takes at most INT_MAX milliseconds (some 24 days) at a time.
    bool ended = false;
    auto left = timeout;
    do {
        auto waitMs = std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max());
        ended = platform::MainQueue::runUntil([&] { return delegate.ended; }, static_cast<int>(waitMs));
        left -= std::chrono::milliseconds(waitMs);
    } while (!ended && left.count() > 0);
    watchdog.claimAnswer();
    if (!ended) {
        std::cerr << "velmora-run-script: " << notEnded << std::endl;
        return 2;
    }
    executor.cleanUp();
    if (delegate.error) std::cout << "Script ended with an error: " << *delegate.error << std::endl;
    else std::cout << "Script ended without error." << std::endl;
    if (!delegate.error && runContext->output()) std::cout << "Returned value: " << describeNativeValue(*runContext->output()) << std::endl;
    // Output lost to a full disk must not pass for a run that went as it says.
    if (!std::cout) {
        std::cerr << "velmora-run-script: cannot write to standard output" << std::endl;
        return 2;
    }
    return delegate.error ? 1 : 0;
}
