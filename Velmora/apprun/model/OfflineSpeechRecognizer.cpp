#include "Velmora/apprun/model/OfflineSpeechRecognizer.h"

#include <dlfcn.h>
#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace velmora {

namespace {

// "en_US.UTF-8", "en-US", "en_US_POSIX" → "en-us"; "" when there is no language and region.
std::string modelName(const std::string& locale) {
    std::string identifier = locale.substr(0, locale.find_first_of(".@"));
    std::replace(identifier.begin(), identifier.end(), '_', '-');
    auto dash = identifier.find('-');
    if (dash == std::string::npos || dash == 0) return {};
    auto end = identifier.find('-', dash + 1);
    std::string name = identifier.substr(0, end);
    if (name.size() == dash + 1) return {};
    // The name becomes a folder name: nothing but letters and the dash.
    if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalpha(c) || c == '-'; })) return {};
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// The decoder writes its whole configuration (over a hundred lines) to standard error
// each time it starts, which buries the lines a user needs. Its library is loaded with
// the element, so it is told to stay quiet once it is there; what goes wrong still
// arrives on the pipeline's bus.
void quietenDecoderLog() {
    void* library = dlopen("libsphinxbase.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return;
    if (auto setLogFile = reinterpret_cast<void (*)(FILE*)>(dlsym(library, "err_set_logfp"))) setLogFile(nullptr);
    dlclose(library);
}

// The first error of a pipeline, as the user hears of it.
enum class Stage { recording, recognizing };

class OfflineSpeechRecognizer : public SpeechRecognizer {
public:
    explicit OfflineSpeechRecognizer(SpeechModel model) : model_(std::move(model)) {
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    }
    ~OfflineSpeechRecognizer() override { tearDown(); }

    bool isAvailable() const override { return unavailableReason().empty(); }

    std::string unavailableReason() const override {
        auto* recognizer = gst_element_factory_find("pocketsphinx");
        auto* source = gst_element_factory_find("pulsesrc");
        bool installed = recognizer && source;
        if (recognizer) gst_object_unref(recognizer);
        if (source) gst_object_unref(source);
        if (!installed) return "The speech recognizer is not installed.";
        // The sound server is asked for its default input as recording would.
        GstElement* probe = gst_element_factory_make("pulsesrc", nullptr);
        bool answers = probe && gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        if (probe) {
            gst_element_set_state(probe, GST_STATE_NULL);
            gst_object_unref(probe);
        }
        if (!answers) return "No sound server answered: make sure a microphone is connected and the sound server is running, and try again.";
        return {};
    }

    void start(Callbacks callbacks) override {
        callbacks_ = std::move(callbacks);
        GError* error = nullptr;
        // The recording thread only hands the sound on; the decoder works on a thread of
        // its own behind a queue that holds a minute and drops nothing. On a busy machine
        // the text comes later, never with words missing: the source's own ring (a couple
        // of seconds here, 0.2 s by default) overflows only when its thread itself waits
        // that long, and the server keeps what the source has not yet fetched.
        pipeline_ = gst_parse_launch(
            "pulsesrc name=microphone buffer-time=2000000 latency-time=20000 "
            "! queue max-size-buffers=0 max-size-bytes=0 max-size-time=60000000000 leaky=no "
            "! audioconvert ! audioresample ! audio/x-raw,rate=16000,channels=1 "
            "! pocketsphinx name=recognizer ! fakesink sync=false",
            &error);
        if (!pipeline_) {
            if (error) g_error_free(error);
            return report(Stage::recognizing);
        }
        if (error) g_error_free(error);  // a warning of a pipeline that was made nonetheless
        quietenDecoderLog();
        GstElement* recognizer = gst_bin_get_by_name(GST_BIN(pipeline_), "recognizer");
        g_object_set(recognizer, "hmm", model_.acousticModel.c_str(), "lm", model_.languageModel.c_str(), "dict",
                     model_.dictionary.c_str(), nullptr);
        gst_object_unref(recognizer);
        GstBus* bus = gst_element_get_bus(pipeline_);
        busWatch_ = gst_bus_add_watch(bus, &OfflineSpeechRecognizer::onMessage, this);
        gst_object_unref(bus);
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) report(Stage::recording);
    }

    void stop() override {
        // The end of the audio makes the decoder close the utterance it hears; the
        // transcript is final once that end has passed the whole pipeline.
        if (pipeline_ && !ended_) gst_element_send_event(pipeline_, gst_event_new_eos());
    }

private:
    static gboolean onMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<OfflineSpeechRecognizer*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* fields = gst_message_get_structure(message);
            if (fields && gst_structure_has_name(fields, "pocketsphinx")) {
                const char* hypothesis = gst_structure_get_string(fields, "hypothesis");
                gboolean final = FALSE;
                gst_structure_get_boolean(fields, "final", &final);
                self->heard(hypothesis ? hypothesis : "", final);
            }
            break;
        }
        case GST_MESSAGE_EOS: self->finish(); break;
        case GST_MESSAGE_ERROR: {
            bool fromMicrophone = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) == "microphone";
            self->report(fromMicrophone ? Stage::recording : Stage::recognizing);
            break;
        }
        default: break;
        }
        return G_SOURCE_CONTINUE;
    }

    // The decoder hears one utterance at a time, each ending at a pause: the transcript
    // is the utterances heard before with the current one.
    void heard(const std::string& hypothesis, bool utteranceEnded) {
        if (ended_) return;
        std::string transcript = committed_;
        if (!hypothesis.empty()) transcript += (transcript.empty() ? "" : " ") + hypothesis;
        if (utteranceEnded) committed_ = transcript;
        if (transcript == lastReported_) return;
        lastReported_ = transcript;
        if (callbacks_.partial) callbacks_.partial(transcript);
    }

    void finish() {
        if (ended_) return;
        ended_ = true;
        auto final = callbacks_.final;
        std::string transcript = committed_;
        stopPipeline();
        if (final) final(transcript);
    }

    void report(Stage stage) {
        if (ended_) return;
        ended_ = true;
        auto failed = callbacks_.failed;
        stopPipeline();
        if (failed)
            failed(std::make_exception_ptr(stage == Stage::recording ? DictationManagerError::recordingAudioFailed()
                                                                      : DictationManagerError::recognitionFailed()));
    }

    // The microphone is released as soon as the dictation has ended.
    void stopPipeline() {
        if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
    }

    void tearDown() {
        if (busWatch_) g_source_remove(busWatch_);
        busWatch_ = 0;
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
    }

    SpeechModel model_;
    Callbacks callbacks_;
    GstElement* pipeline_ = nullptr;
    guint busWatch_ = 0;
    std::string committed_;
    std::string lastReported_;
    bool ended_ = false;
};

}  // namespace

std::filesystem::path defaultSpeechModelsFolder() { return "/usr/share/pocketsphinx/model"; }

std::optional<SpeechModel> installedSpeechModel(const std::string& locale, const std::filesystem::path& modelsFolder) {
    std::string name = modelName(locale);
    if (name.empty()) return std::nullopt;
    std::filesystem::path folder = modelsFolder / name;
    SpeechModel model{folder / name, folder / (name + ".lm.bin"), folder / ("cmudict-" + name + ".dict")};
    std::error_code ignored;
    if (!std::filesystem::is_directory(model.acousticModel, ignored) ||
        !std::filesystem::is_regular_file(model.languageModel, ignored) ||
        !std::filesystem::is_regular_file(model.dictionary, ignored))
        return std::nullopt;
    return model;
}

std::unique_ptr<SpeechRecognizer> makeOfflineSpeechRecognizer(const std::string& locale) {
    auto model = installedSpeechModel(locale, defaultSpeechModelsFolder());
    if (!model) return nullptr;
    return std::make_unique<OfflineSpeechRecognizer>(std::move(*model));
}

}  // namespace velmora
