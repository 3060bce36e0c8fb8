/*
 * Checks that speaking with no speech daemon in reach returns normally, even twice, and leaves a
 * reason in lastFailure.
 */
#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora {
namespace {

TEST(SpeechDispatcherSynthesizerTest, WithoutADaemonSpeakingIsSilentAndSaysWhy) {
    // An empty runtime folder holds no speech-dispatcher socket.
    auto runtimeDir = test::makeTempDir("runtime");
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    // An address set here could lead to a running daemon in spite of the empty folder.
    unsetenv("SPEECHD_ADDRESS");

    SpeechDispatcherSynthesizer synthesizer;
    synthesizer.speak("Hello");
    synthesizer.speak("Again");
    ASSERT_TRUE(synthesizer.lastFailure());
    EXPECT_FALSE(synthesizer.lastFailure()->empty());

    if (previous) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace velmora
