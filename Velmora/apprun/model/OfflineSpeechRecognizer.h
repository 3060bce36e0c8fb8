#pragma once
// Dictation on the desktop itself: the default input of the sound server (PulseAudio,
// or PipeWire through the same interface) recognized on this machine by a GStreamer
// pipeline around the pocketsphinx decoder, so no audio leaves the computer and no
// network is needed. A locale can be dictated in when its acoustic model, language
// model and dictionary are installed.

#include "Velmora/apprun/model/DictationManager.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

struct SpeechModel {
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;
};

// The installed model of `locale` under `modelsFolder` (a folder per model, named by the
// lowercased language and region, such as "en-us"), or none. Encodings, modifiers and
// variants of the identifier ("en_US.UTF-8", "en_US_POSIX") do not count.
std::optional<SpeechModel> installedSpeechModel(const std::string& locale, const std::filesystem::path& modelsFolder);

// The folder the distribution installs the models in.
std::filesystem::path defaultSpeechModelsFolder();

// The recognizer of `locale`, or null when no model for it is installed.
std::unique_ptr<SpeechRecognizer> makeOfflineSpeechRecognizer(const std::string& locale);

}  // namespace velmora
