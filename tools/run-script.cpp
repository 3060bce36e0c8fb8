// velmora-run-script FILE [TEXT...]: runs one script file through the real Executor
// and prints what its delegate hears: log lines on standard output ("warning:" and
// "error:" lines marked), then the end of the run. Texts after the file reach the
// script as args.plainTexts. Exits 0 when the run ended without error, 1 when it
// ended with one, 2 on bad usage or when the run did not end within a minute.

#include "VelmoraKit/core/ScriptInputItem.h"
#include "VelmoraKit/runtime/Executor.h"
#include "platform/MainQueue.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace velmora;

namespace {

class PrintingDelegate : public ExecutorDelegate {
public:
    bool ended = false;
    std::optional<std::string> error;

    void executorDidReceiveLogMessage(Executor&, const std::string& m) override { std::cout << m << std::endl; }
    void executorDidReceiveWarningLogMessage(Executor&, const std::string& m) override { std::cout << "warning: " << m << std::endl; }
    void executorDidReceiveErrorLogMessage(Executor&, const std::string& m) override { std::cout << "error: " << m << std::endl; }
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override {
        if (ended) return;  // later reports (a timer after the end) are not part of this run's outcome
        ended = true;
        error = errorMessage;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: velmora-run-script FILE [TEXT...]" << std::endl;
        return 2;
    }
    platform::MainQueue::markMainThread();
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "velmora-run-script: cannot read " << file << std::endl;
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();

    PrintingDelegate delegate;
    Executor executor;
    executor.setDelegate(&delegate);
    std::vector<ScriptInputItem> inputs;
    for (int i = 2; i < argc; ++i) inputs.push_back(ScriptInputItem::plainText(argv[i]));
    executor.setInputItems(inputs);
    executor.setScriptName(file.stem().string());
    executor.config()->runsInApp = true;
    // The whole file, header comments included, so error lines match the file.
    executor.execute(text.str(), Executor::FileInfo::forFile(file));

    if (!platform::MainQueue::runUntil([&] { return delegate.ended; }, 60000)) {
        std::cerr << "velmora-run-script: the script did not end within a minute" << std::endl;
        return 2;
    }
    executor.cleanUp();
    if (delegate.error) {
        std::cout << "Script ended with an error: " << *delegate.error << std::endl;
        return 1;
    }
    std::cout << "Script ended without error." << std::endl;
    return 0;
}
