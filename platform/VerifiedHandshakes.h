#pragma once
// Makes a libsoup session that checks certificates hold to it on resumed TLS sessions too.
//
// glib-networking keeps one cache of TLS sessions for the whole process, keyed by the
// server's address and name alone. A connection that waved a bad certificate through
// (a session with an accept-certificate handler) leaves its session tickets there, and a
// later connection of any other session to the same server resumes one: a resumed
// handshake carries no certificate to check, so nothing refuses it, and the checked
// request talks to a server whose certificate was never accepted. The peer's
// certificate and its errors are still known after such a handshake; a connection of a
// checked session that ends its handshake with errors (or without a certificate) is
// closed here before its request is written.
//
// Header only, so the layers that never speak HTTP do not link libsoup. Main thread.

#include <libsoup/soup.h>

namespace velmora::platform {

namespace verified_handshakes {

inline GQuark refusedQuark() {
    static const GQuark quark = g_quark_from_static_string("velmora-refused-handshake");
    return quark;
}

inline void checkHandshake(SoupMessage* message, GSocketClientEvent event, GIOStream* connection, gpointer) {
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKED || !G_IS_TLS_CONNECTION(connection)) return;
    GTlsConnection* tls = G_TLS_CONNECTION(connection);
    if (g_tls_connection_get_peer_certificate(tls) && g_tls_connection_get_peer_certificate_errors(tls) == 0) return;
    g_object_set_qdata(G_OBJECT(message), refusedQuark(), GINT_TO_POINTER(1));
    // The request fails on the closed stream: libsoup has not written a byte of it yet.
    g_io_stream_close(connection, nullptr, nullptr);
}

inline void watchMessage(SoupSession*, SoupMessage* message, gpointer) {
    // A message requeued by the session (a redirect, a retry) is queued again: it keeps
    // the one handler.
    if (g_signal_handler_find(message, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(&checkHandshake),
                              nullptr))
        return;
    g_signal_connect(message, "network-event", G_CALLBACK(&checkHandshake), nullptr);
}

}  // namespace verified_handshakes

// Every message `session` sends from now on refuses a connection whose handshake did not
// verify the server's certificate. For sessions without an accept-certificate handler.
inline void refuseUnverifiedHandshakes(SoupSession* session) {
    g_signal_connect(session, "request-queued", G_CALLBACK(&verified_handshakes::watchMessage), nullptr);
}

// Whether `message` failed because its connection's handshake was refused above; such a
// failure reads as the refusal of the certificate that a full handshake would have given.
inline bool handshakeWasRefused(SoupMessage* message) {
    return message && g_object_get_qdata(G_OBJECT(message), verified_handshakes::refusedQuark()) != nullptr;
}

}  // namespace velmora::platform
