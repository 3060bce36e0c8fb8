#include "VelmoraKit/bridges/http/CookieStore.h"

#include "platform/FileDescriptor.h"
#include "platform/GRef.h"
#include "platform/LockedStore.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <queue>
#include <string_view>

namespace velmora {

namespace {

using CookiePtr = CookieStore::CookiePtr;

// A file written without bounds (by an earlier version) is read this far; whatever it
// held, what is kept of it is within the bounds again.
constexpr size_t kLargestFileRead = size_t(64) << 20;

CookieStore::Key keyOf(SoupCookie* cookie) {
    return {soup_cookie_get_domain(cookie), soup_cookie_get_path(cookie), soup_cookie_get_name(cookie)};
}

bool isTooLarge(SoupCookie* cookie) {
    return std::strlen(soup_cookie_get_name(cookie)) + std::strlen(soup_cookie_get_value(cookie)) >
           CookieStore::kMaximumCookieSize;
}

// The site a cookie's domain belongs to: its registrable domain, or the host itself
// where there is none (an address, "localhost").
std::string siteOf(SoupCookie* cookie) {
    std::string host = soup_cookie_get_domain(cookie);
    if (!host.empty() && host.front() == '.') host.erase(0, 1);
    if (host.empty() || g_hostname_is_ip_address(host.c_str())) return host;
    const char* base = soup_tld_get_base_domain(host.c_str(), nullptr);
    return base ? std::string(base) : host;
}

// Of cookies in the order of their age (the oldest first), the positions of those past
// the bounds: the oldest of a site with too many, then, while there are too many in
// all, the oldest of whichever site has the most.
std::vector<bool> pastBounds(const std::vector<SoupCookie*>& byAge) {
    std::vector<bool> dropped(byAge.size(), false);
    std::map<std::string, std::deque<size_t>> bySite;
    for (size_t i = 0; i < byAge.size(); ++i) bySite[siteOf(byAge[i])].push_back(i);
    size_t total = 0;
    for (auto& [site, positions] : bySite) {
        while (positions.size() > CookieStore::kMaximumPerSite) {
            dropped[positions.front()] = true;
            positions.pop_front();
        }
        total += positions.size();
    }
    // The site with the most cookies on top, of two the one with the older cookie.
    auto fewer = [](const std::deque<size_t>* a, const std::deque<size_t>* b) {
        return a->size() != b->size() ? a->size() < b->size() : a->front() > b->front();
    };
    std::priority_queue<std::deque<size_t>*, std::vector<std::deque<size_t>*>, decltype(fewer)> largest(fewer);
    for (auto& [site, positions] : bySite)
        if (!positions.empty()) largest.push(&positions);
    for (; total > CookieStore::kMaximumInAll; --total) {
        std::deque<size_t>* positions = largest.top();
        largest.pop();
        dropped[positions->front()] = true;
        positions->pop_front();
        if (!positions->empty()) largest.push(positions);
    }
    return dropped;
}

SoupSameSitePolicy sameSitePolicy(std::string_view text) {
    if (text == "Lax") return SOUP_SAME_SITE_POLICY_LAX;
    if (text == "Strict") return SOUP_SAME_SITE_POLICY_STRICT;
    return SOUP_SAME_SITE_POLICY_NONE;
}

const char* sameSiteText(SoupSameSitePolicy policy) {
    switch (policy) {
    case SOUP_SAME_SITE_POLICY_LAX: return "Lax";
    case SOUP_SAME_SITE_POLICY_STRICT: return "Strict";
    case SOUP_SAME_SITE_POLICY_NONE: break;
    }
    return "None";
}

bool isDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One line of the file, as libsoup's text jar writes it:
//   [#HttpOnly_]domain  subdomains  path  secure  expiry  name  value  [same-site]
// None for a comment, a blank line, a cookie that has expired and a line of another form,
// which no jar wrote; `kind` tells them apart.
enum class LineKind { cookie, comment, expired, malformed };
CookiePtr parseLine(std::string_view line, time_t now, LineKind& kind) {
    kind = LineKind::comment;
    bool httpOnly = false;
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.substr(0, kHttpOnly.size()) == kHttpOnly) {
        httpOnly = true;
        line.remove_prefix(kHttpOnly.size());
    } else if (line.empty() || line.front() == '#') {
        return nullptr;
    } else if (std::all_of(line.begin(), line.end(), [](char c) { return g_ascii_isspace(c); })) {
        return nullptr;
    } else if (g_ascii_isspace(line.front())) {
        kind = LineKind::malformed;
        return nullptr;
    }
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (fields.size() < 7 || fields.size() > 8 || fields[0].empty() || !isDecimal(fields[4])) {
        kind = LineKind::malformed;
        return nullptr;
    }
    const unsigned long long expiry = std::strtoull(fields[4].c_str(), nullptr, 10);
    kind = LineKind::expired;
    if (expiry <= static_cast<unsigned long long>(now)) return nullptr;
    kind = LineKind::cookie;
    const int maxAge = int(std::min<unsigned long long>(expiry - now, G_MAXINT));
    CookiePtr cookie(soup_cookie_new(fields[5].c_str(), fields[6].c_str(), fields[0].c_str(), fields[2].c_str(), maxAge));
    if (fields.size() == 8) soup_cookie_set_same_site_policy(cookie.get(), sameSitePolicy(fields[7]));
    if (fields[3] != "FALSE") soup_cookie_set_secure(cookie.get(), TRUE);
    if (httpOnly) soup_cookie_set_http_only(cookie.get(), TRUE);
    return cookie;
}

// The line of a lasting cookie; none for one whose fields would break the line.
std::string lineOf(SoupCookie* cookie) {
    const char* domain = soup_cookie_get_domain(cookie);
    const std::string fields[] = {domain, soup_cookie_get_path(cookie), soup_cookie_get_name(cookie),
                                  soup_cookie_get_value(cookie)};
    for (const auto& field : fields)
        if (field.find_first_of("\t\r\n") != std::string::npos) return {};
    GDateTime* expires = soup_cookie_get_expires(cookie);
    if (!expires) return {};
    return std::string(soup_cookie_get_http_only(cookie) ? "#HttpOnly_" : "") + domain + '\t' +
           (domain[0] == '.' ? "TRUE" : "FALSE") + '\t' + fields[1] + '\t' +
           (soup_cookie_get_secure(cookie) ? "TRUE" : "FALSE") + '\t' + std::to_string(g_date_time_to_unix(expires)) +
           '\t' + fields[2] + '\t' + fields[3] + '\t' + sameSiteText(soup_cookie_get_same_site_policy(cookie)) + '\n';
}

// The cookies of the file's text in its order, which is their age: a later line for the
// same cookie replaces an earlier one and counts from its own place. `droppedAny` tells
// of cookies left out that the file should no longer hold (expired, too large, given
// twice); a line no jar wrote makes the jar one that does not read, whose cookies that
// do read are kept, to be written back once the file is kept aside.
platform::StoreReading<std::vector<CookiePtr>> parseJar(const std::string& text, bool& droppedAny) {
    const time_t now = std::time(nullptr);
    platform::StoreReading<std::vector<CookiePtr>> reading;
    std::vector<CookiePtr>& cookies = reading.store;
    std::map<CookieStore::Key, size_t> positions;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // A line ends at "\r\n" as at "\n".
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++lineNumber;
        LineKind kind;
        CookiePtr cookie = parseLine(line, now, kind);
        if (kind == LineKind::malformed && !reading.problem)
            reading.problem = "its line " + std::to_string(lineNumber) + " is no cookie";
        if (!cookie) {
            droppedAny = droppedAny || kind == LineKind::expired;
            continue;
        }
        if (isTooLarge(cookie.get())) {
            droppedAny = true;
            continue;
        }
        auto [it, inserted] = positions.try_emplace(keyOf(cookie.get()), cookies.size());
        if (!inserted) {
            droppedAny = true;
            cookies[it->second].reset();
            it->second = cookies.size();
        }
        cookies.push_back(std::move(cookie));
    }
    std::erase(cookies, nullptr);
    return reading;
}

// Drops from `cookies` (oldest first) those past the bounds; whether there were any.
bool keepWithinBounds(std::vector<CookiePtr>& cookies) {
    std::vector<SoupCookie*> byAge;
    for (const auto& cookie : cookies) byAge.push_back(cookie.get());
    const std::vector<bool> dropped = pastBounds(byAge);
    size_t i = 0;
    const size_t before = cookies.size();
    std::erase_if(cookies, [&](const CookiePtr&) { return dropped[i++]; });
    return cookies.size() != before;
}

std::string jarText(const std::vector<CookiePtr>& cookies) {
    std::string text =
        "# HTTP Cookie File\n"
        "# http://www.netscape.com/newsref/std/cookie_spec.html\n"
        "# This is a generated file!  Do not edit.\n"
        "# To delete cookies, use the Cookie Manager.\n\n";
    for (const auto& cookie : cookies) text += lineOf(cookie.get());
    return text;
}

// The jar's file as a store every process shares; only its owner may read it.
platform::StoreForm<std::vector<CookiePtr>> jarForm() {
    platform::StoreForm<std::vector<CookiePtr>> form;
    form.contents = "cookies";
    form.noticeStore = CookieStore::keptAsideNoticeStore;
    form.limit = kLargestFileRead;
    form.read = [](const std::string& text) {
        bool droppedAny = false;
        return parseJar(text, droppedAny);
    };
    form.write = jarText;
    form.mode = 0600;
    return form;
}

}  // namespace

const std::string CookieStore::keptAsideNoticeStore = "cookies";

CookieStore::CookieStore(std::filesystem::path file) : file_(std::move(file)), jar_(adoptGRef(soup_cookie_jar_new())) {
    soup_cookie_jar_set_accept_policy(jar_.get(), SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
    bool droppedAny = false;
    std::vector<CookiePtr> cookies;
    // A jar that does not read lends the cookies that do; the next write keeps the file
    // aside and writes them back. One that cannot be read at all is left to that write.
    const platform::StoreText text = platform::readStoreText(file_, kLargestFileRead);
    if (text.text) cookies = std::move(parseJar(*text.text, droppedAny).store);
    droppedAny = keepWithinBounds(cookies) || droppedAny;
    for (auto& cookie : cookies) {
        ages_[keyOf(cookie.get())] = nextAge_++;
        soup_cookie_jar_add_cookie(jar_.get(), cookie.release());
    }
    g_signal_connect(jar_.get(), "changed", G_CALLBACK(&CookieStore::jarChanged), this);
    // The file holds no more than the jar took from it from now on.
    if (droppedAny) write();
}

CookieStore::~CookieStore() { g_signal_handlers_disconnect_by_data(jar_.get(), this); }

void CookieStore::attach(SoupSession* session) {
    soup_session_add_feature(session, SOUP_SESSION_FEATURE(jar_.get()));
    g_signal_connect(session, "request-queued", G_CALLBACK(&CookieStore::messageQueued), this);
}

void CookieStore::messageQueued(SoupSession*, SoupMessage* message, gpointer self) {
    // After the jar's own handler, which takes the answer's cookies.
    g_signal_connect_after(message, "got-headers", G_CALLBACK(+[](SoupMessage*, gpointer store) {
                               static_cast<CookieStore*>(store)->settle();
                           }),
                           self);
}

// Called with the jar locked: it only takes note.
void CookieStore::jarChanged(SoupCookieJar*, SoupCookie* old, SoupCookie* added, gpointer data) {
    auto* self = static_cast<CookieStore*>(data);
    if (added) {
        const Key key = keyOf(added);
        self->ages_[key] = self->nextAge_++;
        self->added_ = true;
        // A cookie for this session only is no line of the file, and takes the place of
        // a lasting one of its name.
        self->unwritten_[key] = CookiePtr(soup_cookie_get_expires(added) ? soup_cookie_copy(added) : nullptr);
    } else if (old) {
        const Key key = keyOf(old);
        self->ages_.erase(key);
        self->unwritten_[key] = nullptr;
    }
}

void CookieStore::settle() {
    if (added_) {
        added_ = false;
        std::vector<std::pair<uint64_t, CookiePtr>> cookies;
        GSListPtr<> all(soup_cookie_jar_all_cookies(jar_.get()));  // the cookies move into `cookies`
        for (GSList* l = all.get(); l; l = l->next) {
            auto* cookie = static_cast<SoupCookie*>(l->data);
            const auto age = ages_.find(keyOf(cookie));
            cookies.emplace_back(age == ages_.end() ? 0 : age->second, CookiePtr(cookie));
        }
        std::sort(cookies.begin(), cookies.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<SoupCookie*> byAge;
        for (const auto& [age, cookie] : cookies) byAge.push_back(cookie.get());
        const std::vector<bool> dropped = pastBounds(byAge);
        for (size_t i = 0; i < byAge.size(); ++i)
            if (dropped[i] || isTooLarge(byAge[i])) soup_cookie_jar_delete_cookie(jar_.get(), byAge[i]);
    }
    if (!unwritten_.empty()) write();
}

void CookieStore::write() {
    // Under the jar's lock, read again: other processes add their cookies to the file as
    // this one does. This process's changes are the newest of their cookies; a deletion
    // removes the cookie the file holds.
    std::vector<std::pair<uint64_t, SoupCookie*>> changed;
    for (auto& [key, cookie] : unwritten_) {
        const auto age = ages_.find(key);
        if (cookie && !isTooLarge(cookie.get())) changed.emplace_back(age == ages_.end() ? 0 : age->second, cookie.get());
    }
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    try {
        platform::changeStore<std::vector<CookiePtr>>(file_, jarForm(), platform::WhenUnreadable::keepAside,
                                                      [&](std::vector<CookiePtr>& cookies) {
                                                          std::erase_if(cookies, [&](const CookiePtr& kept) {
                                                              return unwritten_.contains(keyOf(kept.get()));
                                                          });
                                                          for (const auto& [age, cookie] : changed)
                                                              cookies.emplace_back(soup_cookie_copy(cookie));
                                                          keepWithinBounds(cookies);
                                                          return true;
                                                      });
    } catch (const platform::StoreChangeError& error) {
        // Kept for the next answer's write; the jar in memory has them meanwhile.
        g_warning("%s", error.what());
        return;
    }
    unwritten_.clear();
}

}  // namespace velmora
