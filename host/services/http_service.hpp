#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry.hpp"

namespace ledrona {

// Where the HTTP service may go: https URLs whose host is one of `domains`
// or a subdomain of one, every label of it letters, digits and hyphens.
struct http_scope {
    std::vector<std::string> domains;
    // A CA trusted besides the system store (test builds only).
    std::optional<std::filesystem::path> extra_ca_file;
};

// The build's scope: LEDRONA_SERVICE_DOMAINS; test builds add "localhost"
// and trust the test CA.
http_scope configured_http_scope();

bool url_in_scope(const http_scope& scope, std::string_view url);

// http_open, http_send, http_read, http_cancel (and resource_close), over
// libsoup on the GLib main loop. The scope is checked before any connection
// and again on every redirection; a redirection out of it fails the request
// with the same text as a refused URL. Methods are GET, HEAD, POST, PUT,
// PATCH, DELETE and OPTIONS; headers that route or frame the request (Host,
// Content-Length, Transfer-Encoding, Connection, Upgrade, TE, Trailer,
// Keep-Alive, Proxy-*) are the host's, not the page's; header values hold no
// control character, and an Idempotency-Key is not empty. A write (POST,
// PUT, PATCH, DELETE) is not redirected, and only a keyed one may be resent
// on a dropped connection. A body longer than the limit fails the read.
void register_http_service(registry& r);

struct http_limits {
    // Long enough for any reply the page waits for (it gives up after 15 s
    // and cancels); short enough that a request nobody reads any more does
    // not hold a connection for ever. For connecting, sending and each read.
    std::chrono::seconds io_timeout{60};
    // Far above any reply of the service; a reply past it is not the service's.
    std::size_t max_body_bytes = 16 << 20;
};

// For tests: another scope or trusted CA, or other limits.
void register_http_service(registry& r, http_scope scope, http_limits limits = {});

}  // namespace ledrona
