#pragma once
// The process's two HTTP sessions and their one cookie jar.
//
// Requests that accept any server certificate go through a session of their own, so
// a connection opened to a server whose certificate was waved through is never
// reused by a request that expects the certificate to be checked; and a connection of
// the checked session that resumes a TLS session the other negotiated (the process
// has one TLS session cache) is refused unless the certificate is one it accepts
// (platform/VerifiedHandshakes.h). Both sessions keep their cookies in one jar, kept in a text file in the app group
// (CookieStore), so cookies a script receives reach every later request of every
// process. Main thread only.

#include "VelmoraKit/bridges/http/CookieStore.h"

#include <libsoup/soup.h>

#include <string>

namespace velmora {

class HttpSessions {
public:
    static HttpSessions& shared();

    SoupSession* session(bool allowInsecure) const { return allowInsecure ? insecure_ : secure_; }
    SoupCookieJar* cookieJar() const { return cookies_->jar(); }
    // "Velmora/<version>", sent by every request.
    static std::string userAgent();

private:
    HttpSessions();
    // Never released: the sessions live as long as the process.
    SoupSession* secure_;
    SoupSession* insecure_;
    CookieStore* cookies_;
};

}  // namespace velmora
