/*
 * Servers on the loopback interface that give network tests fixed or deliberately odd answers. The
 * libsoup server notes each request before it picks an answer by exact path, so a test can load a
 * URL and then check what was really sent. That server and the canned one work in main loop
 * callbacks, so the loop has to run while a client waits for them. The other two wrap an external
 * program through one process class, whose constructor blocks until the child has printed its port
 * and whose teardown kills it and removes its output folder.
 */
#include "HttpTestServer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include <sys/prctl.h>

namespace velmora::test {

// Counts in rawHeaders, since the headers map holds one value per name and would hide a repeat.
// Fields "Cookie" and "cookie" give 2 for "cookie". The argument must already be lower case:
// "Cookie" would give 0.
int HttpTestServer::Received::headerCount(const std::string& lowerName) const {
    int count = 0;
    for (const auto& [name, value] : rawHeaders) {
        GCharPtr lower(g_ascii_strdown(name.c_str(), -1));
        count += lowerName == lower.get();
    }
    return count;
}

// The pixbuf has no alpha channel, so the last byte of the fill colour has no effect. Both sizes
// must be positive.
std::vector<uint8_t> HttpTestServer::pngBytes(int width, int height) {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr);
    // Frees the encoder's buffer on return, after the vector has copied it.
    GCharPtr owned(buffer);
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
}

HttpTestServer::HttpTestServer(GTlsCertificate* certificate) {
    server_ = certificate ? adoptGRef(soup_server_new("tls-certificate", certificate, nullptr))
                          : adoptGRef(soup_server_new(nullptr, nullptr));
    // A null path registers the handler for all paths, so unknown ones reach it too. It keeps a
    // bare pointer to this object, which therefore must stay at its address while the server
    // lives.
    soup_server_add_handler(server_.get(), nullptr, &HttpTestServer::handle, this, nullptr);
    GErrorHolder error;
    if (!soup_server_listen_local(server_.get(), 0,
                                  SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                          (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0)),
                                  error.out()))
        throw std::runtime_error(std::string("test server: ") + error.message());
    // The chosen port is known only after listening, so the address is read back here. The caller
    // owns both the list and the URIs in it.
    GSList* uris = soup_server_get_uris(server_.get());
    GCharPtr text(g_uri_to_string(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    base_ = text.get();
    if (!base_.empty() && base_.back() == '/') base_.pop_back();
}

HttpTestServer::~HttpTestServer() {
    // A /slow timer that has already fired has no source left, so each id is looked up first.
    // Destroying one still pending also runs its g_object_unref, which releases the message.
    for (guint id : sources_)
        if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
    soup_server_disconnect(server_.get());
}

// Returns copies, which stay valid when later requests make received_ grow. The path is compared
// whole, and libsoup passes it without the query.
std::vector<HttpTestServer::Received> HttpTestServer::receivedFor(const std::string& path) const {
    std::vector<Received> result;
    for (const auto& r : received_)
        if (r.path == path) result.push_back(r);
    return result;
}

// Runs for each request, and records it before answering. A client that follows /redirect thus
// leaves two entries, one for /redirect and one for /text.
void HttpTestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<HttpTestServer*>(data);
    Received received;
    received.method = soup_server_message_get_method(message);
    received.path = path;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer r) {
            auto* rec = static_cast<Received*>(r);
            GCharPtr lower(g_ascii_strdown(name, -1));
            // A repeated name overwrites the earlier value here, so the last one wins; rawHeaders
            // keeps them all, in order and with their own spelling.
            rec->headers[lower.get()] = value;
            rec->rawHeaders.emplace_back(name, value);
        },
        &received);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    GRef<GBytes> bytes = adoptGRef(soup_message_body_flatten(body));
    gsize size = 0;
    auto* raw = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // An empty body may come as a null pointer, which must not be handed to assign. The explicit
    // size keeps null bytes inside a body.
    received.body.assign(raw ? raw : "", size);
    self->received_.push_back(received);

    SoupMessageHeaders* out = soup_server_message_get_response_headers(message);
    // The text is often a temporary that is gone before libsoup sends it, hence the copy. Passing
    // its size lets PNG and gzip bytes through whole, null bytes included.
    auto reply = [&](guint status, const char* type, const std::string& text) {
        soup_server_message_set_status(message, status, nullptr);
        soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, text.data(), text.size());
    };
    const std::string p = path;
    if (p == "/text") {
        reply(200, "text/plain; charset=utf-8", "hello");
    } else if (p == "/json") {
        // The long number is above both 2^53 and the largest signed 64-bit integer, so a double
        // can only hold it rounded.
        reply(200, "application/json", R"({"zebra":1,"apple":[1,2.5,"x",null],"big":12345678901234567890})");
    } else if (p == "/json-scalar") {
        reply(200, "application/json", "42");
    } else if (p == "/html") {
        reply(200, "text/html", "<html><body>hi</body></html>");
    } else if (p == "/empty") {
        reply(200, "text/plain", "");
    } else if (p == "/gzip") {
        // Compressed, so the announced length is far shorter than the text it holds.
        std::string text;
        // 30,000 times 8 characters and the 3 of "end" make 240,003 bytes once decoded.
        for (int i = 0; i < 30000; ++i) text += "squeeze ";
        text += "end";
        GRef<GZlibCompressor> gzip = adoptGRef(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9));
        // Room for more than the input, so one call can finish the whole conversion; the resize
        // below cuts the buffer to the bytes really written.
        std::string packed(text.size() + 1024, '\0');
        gsize read = 0, written = 0;
        g_converter_convert(G_CONVERTER(gzip.get()), text.data(), text.size(), packed.data(), packed.size(), G_CONVERTER_INPUT_AT_END,
                            &read, &written, nullptr);
        packed.resize(written);
        soup_message_headers_replace(out, "Content-Encoding", "gzip");
        reply(200, "text/plain; charset=utf-8", packed);
    } else if (p == "/latin1") {
        // 0xE9 opens a three-byte sequence in UTF-8 and nothing follows it, so decoding the body
        // as its label says fails.
        reply(200, "text/plain; charset=utf-8", "caf\xe9");
    } else if (p == "/png") {
        auto png = pngBytes(40, 20);
        reply(200, "image/png", std::string(png.begin(), png.end()));
    } else if (p == "/missing") {
        reply(404, "text/plain", "not here");
    } else if (p == "/redirect") {
        soup_message_headers_replace(out, "Location", "/text");
        reply(302, "text/plain", "moved");
    } else if (p == "/loop") {
        // Each hop is recorded again, so the number of entries for /loop tells how many times a
        // client followed it.
        soup_message_headers_replace(out, "Location", "/loop");
        reply(302, "text/plain", "again");
    } else if (p == "/see-other") {
        soup_message_headers_replace(out, "Location", "/echo");
        reply(303, "text/plain", "see other");
    } else if (p == "/temporary" || p == "/permanent") {
        // Unlike the 303 above, which turns a POST into a GET, 307 and 308 keep method and body;
        // the entry recorded for /echo shows which happened.
        soup_message_headers_replace(out, "Location", "/echo");
        reply(p == "/temporary" ? 307 : 308, "text/plain", "moved");
    } else if (p == "/elsewhere" || p == "/elsewhere-temporary") {
        // The same server under another host name.
        std::string location = self->base_ + "/echo";
        location.replace(location.find("127.0.0.1"), 9, "localhost");
        soup_message_headers_replace(out, "Location", location.c_str());
        reply(p == "/elsewhere" ? 302 : 307, "text/plain", "moved");
    } else if (p == "/cookie") {
        // Appended, not replaced: a replace would drop the first cookie when the second is set.
        soup_message_headers_append(out, "Set-Cookie", "session=abc; Path=/cookie");
        soup_message_headers_append(out, "Set-Cookie", "persist=1; Path=/cookie; Max-Age=3600; HttpOnly");
        reply(200, "text/plain", "cookies");
    } else if (p == "/many-cookies") {
        for (int i = 0; i < 300; ++i)
            soup_message_headers_append(out, "Set-Cookie", ("c" + std::to_string(i) + "=v; Path=/many-cookies; Max-Age=3600").c_str());
        reply(200, "text/plain", "cookies");
    } else if (p == "/slow") {
        reply(200, "text/plain", "slow");
        // The answer is complete but held back until the timer resumes it, which leaves the main
        // loop free meanwhile. The extra reference keeps the message alive until then, even if the
        // client gives up.
        soup_server_message_pause(message);
        g_object_ref(message);
        self->sources_.push_back(g_timeout_add_full(
            G_PRIORITY_DEFAULT, 400,
            [](gpointer m) -> gboolean {
                soup_server_message_unpause(static_cast<SoupServerMessage*>(m));
                return G_SOURCE_REMOVE;
            },
            message, g_object_unref));
    } else {
        // /echo ends here, and so does any path not listed: a mistyped one answers 200, not 404.
        reply(200, "text/plain", "ok");
    }
}

CannedAnswerServer::CannedAnswerServer(std::string answer)
    : service_(adoptGRef(g_socket_service_new())), answer_(std::move(answer)) {
    GRef<GInetAddress> loopback = adoptGRef(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    GRef<GSocketAddress> address = adoptGRef(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* effective = nullptr;
    GErrorHolder error;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &effective, error.out()))
        throw std::runtime_error(std::string("canned answer server: ") + error.message());
    // The effective address, which holds the port the system chose, belongs to the caller.
    GRef<GSocketAddress> bound = adoptGRef(effective);
    url_ = "http://127.0.0.1:" + std::to_string(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()))) +
           "/canned";
    // The handler is given the address of answer_, so the string must stay in place while the
    // service can call it.
    g_signal_connect(service_.get(), "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) -> gboolean {
                         const auto& answer = *static_cast<const std::string*>(data);
                         GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
                         // Sent without waiting for a request. The write blocks, so a client on
                         // the same loop reads nothing until it returns, and the answer has to fit
                         // in the socket's buffer.
                         g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr, nullptr);
                         g_output_stream_flush(out, nullptr, nullptr);
                         // Closed a moment later, once the client has read what was sent. The
                         // request is read first: closing on unread bytes resets the
                         // connection, which the client reports as an error of its own.
                         g_timeout_add_full(
                             G_PRIORITY_DEFAULT, 100,
                             [](gpointer c) -> gboolean {
                                 GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(c));
                                 char unread[4096];
                                 // The nonblocking read returns -1 when nothing is waiting and 0
                                 // at the end of the stream; either ends the loop.
                                 while (G_IS_POLLABLE_INPUT_STREAM(in) &&
                                        g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(in), unread,
                                                                                 sizeof unread, nullptr, nullptr) > 0) {
                                 }
                                 g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
                                 return G_SOURCE_REMOVE;
                             },
                             g_object_ref(connection), g_object_unref);
                         return TRUE;
                     }),
                     &answer_);
    g_socket_service_start(service_.get());
}

CannedAnswerServer::~CannedAnswerServer() {
    // Stopping only ends the accepting of connections; closing the listener also gives up the
    // port.
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments) {
    GCharPtr folder(g_dir_make_tmp("velmora-server-XXXXXX", nullptr));
    if (!folder) throw std::runtime_error("server process: no temporary folder");
    folder_ = folder.get();
    // The port is read from its standard output, a file: a pipe nobody reads would stop
    // it once full.
    const auto output = folder_ / "out.txt";
    // Without a pipe the child would get /dev/null and read end of input at once.
    GRef<GSubprocessLauncher> launcher = adoptGRef(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDIN_PIPE));
    g_subprocess_launcher_set_stdout_file_path(launcher.get(), output.c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher.get(), (folder_ / "err.txt").c_str());
    // A test that crashes takes its server with it.
    g_subprocess_launcher_set_child_setup(
        launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, nullptr);
    // The pointers borrow from the arguments, which outlive the spawn; the null entry marks the
    // end of the list.
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GErrorHolder error;
    process_ = adoptGRef(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
    if (!process_) throw std::runtime_error(arguments.front() + ": " + error.message());
    const std::regex accepted("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(output);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch match;
        if (std::regex_search(text, match, accepted)) port_ = std::stoi(match[1].str());
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port_ == 0) {
        // The destructor does not run for an object whose constructor throws, so the child and its
        // folder are cleared here.
        stop();
        throw std::runtime_error(arguments.front() + " did not start listening");
    }
}

ServerProcess::~ServerProcess() { stop(); }

// Waits for the killed child before deleting the folder it writes to. A second call finds neither
// process nor folder and does nothing.
void ServerProcess::stop() {
    if (process_) {
        g_subprocess_force_exit(process_.get());
        g_subprocess_wait(process_.get(), nullptr, nullptr);
        process_.reset();
    }
    // Takes the error instead of an exception, as this also runs in the destructor.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
}

// Port 0 again leaves the choice to the system; openssl prints the result in the ACCEPT line the
// process class waits for.
TicketIssuingServer::TicketIssuingServer(const std::string& certificateAndKey)
    : process_({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certificateAndKey, "-key", certificateAndKey,
                "-tls1_3", "-www"}) {}

// The fixtures macro must be a string literal, since it is joined to the file name at compile
// time.
StreamingServer::StreamingServer(const std::string& kind)
    : process_({"/usr/bin/python3", VELMORA_TEST_FIXTURES_DIR "/streaming_server.py", kind}) {}

}  // namespace velmora::test
