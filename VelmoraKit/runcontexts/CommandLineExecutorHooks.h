#pragma once
// The run context of a script run from a terminal (`velmora-run-script`): there is no
// window, so everything that presents something or asks the user is refused at once,
// with the sentence the widget and Siri contexts use, naming this program as the place.
// What the script returns (or sets as its output) is kept for the program to print.

#include "VelmoraKit/runcontexts/HeadlessRunContext.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The text a script gets for a request a command-line run cannot serve.
std::string commandLineRefusal(RunContextRequest request, const std::string& place);

class CommandLineExecutorHooksError : public LocalizedError {
public:
    CommandLineExecutorHooksError(RunContextRequest r, const std::string& place)
        : LocalizedError(commandLineRefusal(r, place)), request(r) {}
    RunContextRequest request;
};

class CommandLineExecutorHooks : public HeadlessRunContext {
public:
    // `place` names the program in refusals ("… is not supported in velmora-run-script.").
    // The program shows the run's lines through the log sink (`setLogSink`): a bridge's
    // warning (a file that does not exist) and the use of a deprecated member show there
    // as warnings, as the script's own do.
    explicit CommandLineExecutorHooks(std::string place) : place_(std::move(place)) {}

    // Files and bookmarks are the app's own: the program runs the user's scripts as the
    // app does, only without a window.
    ExternalExecutorSource source() const override { return ExternalExecutorSource::hostApp; }

    void setShortcutOutput(const std::optional<NativeValue>& output) override { output_ = output; }
    // The run's output (its returned value unless it set one), when it gave one.
    const std::optional<NativeValue>& output() const { return output_; }

protected:
    [[noreturn]] void refuse(RunContextRequest request) override { throw CommandLineExecutorHooksError(request, place_); }

private:
    std::string place_;
    std::optional<NativeValue> output_;
};

// A value as a terminal shows it: JSON, with whole numbers without a fraction and
// bridge objects by their class name.
std::string describeNativeValue(const NativeValue& value);

}  // namespace velmora
