// velmora-clipboard: the display's clipboard for the programs of this system that load
// no toolkit (velmora-intents, velmora-widget, velmora-run-script).
//
//   velmora-clipboard copy text|image    the text, or the PNG, on standard input
//   velmora-clipboard paste text|image   prints the text, or a PNG, on standard output
//
// `copy` says "copied" on standard output once the clipboard holds the content, then
// holds it for other programs to paste until another program copies: the program that
// copied may have ended long before. It leaves the caller's session, so a terminal's
// interrupt for the caller does not take the copy with it. `paste` exits 1 when the
// clipboard holds no content of that kind. Both exit 3 without a display.

#include "desktop/clipboard/ClipboardPasteboard.h"
#include "platform/FileDescriptor.h"
#include "platform/ProgramOptions.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora;

namespace {

const char* const kUsage =
    "usage: velmora-clipboard copy text|image\n"
    "       velmora-clipboard paste text|image\n"
    "\n"
    "The display's clipboard for the programs of Velmora that show no window. copy takes the\n"
    "text or a PNG on standard input, says \"copied\" and holds it until another program copies;\n"
    "paste prints what the clipboard holds. Exit status: 0 done, 1 nothing of that kind to paste,\n"
    "2 bad usage, 3 no display.\n";

// How long a paste waits to learn what the clipboard offers (an empty one says nothing).
constexpr gint64 kFormatsWaitMicroseconds = G_USEC_PER_SEC / 2;

// A copy is as large as the content a script can hold; past that the input is refused.
constexpr std::size_t kLargestContent = std::size_t(512) << 20;

int copy(bool image, const std::string& input) {
    ClipboardPasteboard board(gdk_display_get_default());
    if (image) {
        auto picture = platform::PlatformImage::fromData(std::vector<uint8_t>(input.begin(), input.end()));
        if (!picture) {
            std::fprintf(stderr, "velmora-clipboard: the input is no picture\n");
            return 2;
        }
        board.setImage(*picture);
    } else {
        board.setString(input);
    }
    setsid();
    std::fputs("copied\n", stdout);
    std::fflush(stdout);
    // Nobody reads further: whoever reads the caller's output (a shell capturing it) must
    // not wait for this process too.
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    // Other programs copying do not tell this one, so it looks four times a second, as
    // the notification host does for what its scripts copy.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(250, [](gpointer data) -> gboolean {
        auto* state = static_cast<std::pair<ClipboardPasteboard*, GMainLoop*>*>(data);
        if (state->first->holdsCopy()) return G_SOURCE_CONTINUE;
        g_main_loop_quit(state->second);
        return G_SOURCE_REMOVE;
    }, new std::pair<ClipboardPasteboard*, GMainLoop*>(&board, loop));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}

int paste(bool image) {
    // A fresh connection learns what the clipboard offers from its owner a moment after
    // it opens; until then the clipboard looks empty.
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    const gint64 deadline = g_get_monotonic_time() + kFormatsWaitMicroseconds;
    gsize types = 0, mimeTypes = 0;
    auto offersNothing = [&] {
        gdk_content_formats_get_gtypes(gdk_clipboard_get_formats(clipboard), &types);
        gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &mimeTypes);
        return types == 0 && mimeTypes == 0;
    };
    while (offersNothing() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ClipboardPasteboard board(gdk_display_get_default());
    std::vector<uint8_t> bytes;
    if (image) {
        auto picture = board.image();
        auto png = picture ? picture->pngData() : std::nullopt;
        if (!png) return 1;
        bytes = std::move(*png);
    } else {
        auto text = board.string();
        if (!text) return 1;
        bytes.assign(text->begin(), text->end());
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) return 2;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        if (auto status = platform::answerProgramOption(argv[1], "velmora-clipboard", kUsage)) return *status;
    if (argc != 3 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "paste") != 0) ||
        (std::strcmp(argv[2], "text") != 0 && std::strcmp(argv[2], "image") != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const bool copying = std::strcmp(argv[1], "copy") == 0;
    const bool image = std::strcmp(argv[2], "image") == 0;
    // The content is read whole before anything else, so the caller's writing never
    // meets a closed pipe.
    std::string input;
    if (copying) {
        try {
            input = platform::readCommandInput("-", kLargestContent);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "velmora-clipboard: %s\n", error.what());
            return 2;
        }
    }
    if (!gtk_init_check() || !gdk_display_get_default()) {
        std::fprintf(stderr, "velmora-clipboard: cannot open a display\n");
        return 3;
    }
    return copying ? copy(image, input) : paste(image);
}
