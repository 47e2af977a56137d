/*
 * Exercises the HTTP service that a page reaches through a command registry: http_open checks a
 * request and returns a rid, http_send performs it and returns status, final URL and headers,
 * http_read streams the body as base64 chunks, and http_cancel and resource_close end it. A local
 * libsoup HTTPS server, certified by the test CA for localhost, answers a fixed set of paths, each
 * shaping one kind of reply. A connection_counter listens on a port nothing may reach, so refused
 * URLs and redirections can be shown never to connect. The fixture builds the counter first, then
 * the server, whose outside redirect points at the counter, then the registry.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include <libsoup/soup.h>

#include "base64.hpp"
#include "commands_test_support.hpp"
#include "glib_ptr.hpp"
#include "http_service.hpp"

namespace ledrona {
namespace {

using testing::answer;
using testing::call;
using testing::run_until;
using testing::start;
using testing::wait_for;
namespace fs = std::filesystem;

// Accepts TCP connections and counts them: the target of URLs that must
// never be connected to.
class connection_counter {
public:
    // The listener takes any free port; the port is kept to build URLs that point at this socket.
    connection_counter() : service_(g_socket_service_new()) {
        port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_.get()), nullptr, nullptr);
        // Returning FALSE from on_incoming keeps the counter from holding the connection; only the
        // count matters.
        g_signal_connect(service_.get(), "incoming", G_CALLBACK(on_incoming), this);
        g_socket_service_start(service_.get());
    }
    ~connection_counter() {
        // Handlers are disconnected before stopping, so no incoming signal can reach a destroyed
        // counter.
        g_signal_handlers_disconnect_by_data(service_.get(), this);
        g_socket_service_stop(service_.get());
        g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    }
    std::string url(const std::string& host, const std::string& path) const {
        // The scheme is https, but no TLS server answers here: any attempt at all shows up in
        // connections().
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    int connections() const { return connections_; }

private:
    static gboolean on_incoming(GSocketService*, GSocketConnection*, GObject*, gpointer self) {
        ++static_cast<connection_counter*>(self)->connections_;
        return FALSE;
    }
    g_object_ptr<GSocketService> service_;
    guint16 port_ = 0;
    int connections_ = 0;
};

// An HTTPS server on the test's own main loop, with the test CA's
// certificate for localhost.
class https_server {
public:
    explicit https_server(std::string outside_url) : outside_url_(std::move(outside_url)) {
        GError* error = nullptr;
        g_object_ptr<GTlsCertificate> certificate(g_tls_certificate_new_from_files(
            LEDRONA_TEST_CA_DIR "/server.pem", LEDRONA_TEST_CA_DIR "/server.key", &error));
        // A missing or unreadable certificate ends the test at construction, with GLib's message.
        if (!certificate) throw std::runtime_error(error->message);
        server_.reset(soup_server_new("tls-certificate", certificate.get(), nullptr));
        soup_server_add_handler(server_.get(), nullptr, handle, this, nullptr);
        // Port 0 lets the system choose a free port; the chosen one is read back from the server's
        // URIs.
        if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_HTTPS, &error))
            throw std::runtime_error(error->message);
        GSList* uris = soup_server_get_uris(server_.get());
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        // The URI list owns its GUri entries, so each is released with g_uri_unref.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

        // A fixed seed gives the same random body on every run, so the received bytes can be
        // compared exactly.
        std::mt19937 random(20240611);
        // The body is far larger than one chunk and not a whole number of MiB, so streaming and
        // exact reassembly are both put to the test.
        big_body.resize(6 * 1024 * 1024 + 123);
        for (auto& byte : big_body) byte = static_cast<char>(random());
    }
    ~https_server() { soup_server_disconnect(server_.get()); }

    std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }
    int hits(const std::string& path) const { return hits_.contains(path) ? hits_.at(path) : 0; }

    std::string big_body;
    // The client's port of each request, in order: one per connection.
    std::vector<guint16> client_ports;

private:
    static void append_chunk(SoupServerMessage* message) {
        // The chunk is static, so handing it to libsoup as SOUP_MEMORY_STATIC without a copy stays
        // valid for as long as the server writes it.
        static const std::string chunk(64 * 1024, 'z');
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_STATIC, chunk.data(),
                                 chunk.size());
    }

    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
        static_cast<https_server*>(self)->respond(message, path);
    }

    void respond(SoupServerMessage* message, const std::string& path) {
        // Every request is counted by path, so a test can tell whether a request reached the
        // server and how often it was sent.
        ++hits_[path];
        // The remote port identifies the client connection: equal ports on two requests mean the
        // second reused the first's connection.
        client_ports.push_back(g_inet_socket_address_get_port(
            G_INET_SOCKET_ADDRESS(soup_server_message_get_remote_address(message))));
        SoupMessageHeaders* out = soup_server_message_get_response_headers(message);
        auto body = [&](std::string_view bytes) {
            soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, bytes.data(),
                                             bytes.size());
        };
        if (path == "/hello") {
            soup_server_message_set_status(message, 200, nullptr);
            soup_message_headers_append(out, "X-Reply", "yes");
            body("hello");
        } else if (path == "/echo") {
            SoupMessageHeaders* in = soup_server_message_get_request_headers(message);
            SoupMessageBody* sent = soup_server_message_get_request_body(message);
            auto header = [&](const char* name) {
                // Repeated headers come back joined by commas, and an absent header becomes JSON
                // null, so the echo shows exactly what arrived.
                const char* value = soup_message_headers_get_list(in, name);
                return value ? json(value) : json(nullptr);
            };
            soup_server_message_set_status(message, 201, "Made It");
            body(json{{"method", soup_server_message_get_method(message)},
                      {"contentType", header("Content-Type")},
                      {"accept", header("Accept")},
                      {"userAgent", header("User-Agent")},
                      {"custom", header("X-Custom")},
                      {"body", std::string(sent->data, static_cast<std::size_t>(sent->length))}}
                     .dump());
        } else if (path.starts_with("/status/")) {
            // The status follows the eight characters of "/status/", so "/status/204" answers 204
            // with no body.
            soup_server_message_set_status(message, std::stoi(path.substr(8)), nullptr);
        } else if (path == "/big") {
            soup_server_message_set_status(message, 200, nullptr);
            body(big_body);
        } else if (path == "/stall") {
            // One chunk, then nothing more: the body never ends.
            soup_server_message_set_status(message, 200, nullptr);
            soup_message_headers_set_encoding(out, SOUP_ENCODING_CHUNKED);
            // The body is never completed, so the client receives this chunk and then waits on a
            // reply that does not end.
            soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, "first", 5);
        } else if (path == "/endless") {
            // Chunk after chunk, as fast as they are taken, for ever.
            soup_server_message_set_status(message, 200, nullptr);
            soup_message_headers_set_encoding(out, SOUP_ENCODING_CHUNKED);
            append_chunk(message);
            // Each written chunk triggers appending another, so the body grows as fast as the
            // client reads it.
            g_signal_connect(message, "wrote-chunk", G_CALLBACK(append_chunk), nullptr);
        } else if (path == "/hang") {
            // The message stays paused and is never resumed, so no reply head is ever sent.
            soup_server_message_pause(message);
        } else if (path == "/drop") {
            // The connection closes without a reply, as an idle one dropped
            // by the server would.
            g_object_ptr<GIOStream> stolen(soup_server_message_steal_connection(message));
            // Taking the connection away from the server and closing it gives the client a dropped
            // connection instead of a reply.
            g_io_stream_close(stolen.get(), nullptr, nullptr);
        } else if (path == "/redirect-in") {
            soup_server_message_set_redirect(message, 302, "/hello");
        } else if (path == "/redirect-out") {
            // The redirection leads to the connection_counter, outside the service's scope.
            soup_server_message_set_redirect(message, 302, outside_url_.c_str());
        } else {
            soup_server_message_set_status(message, 404, nullptr);
        }
    }

    std::string outside_url_;
    g_object_ptr<SoupServer> server_;
    int port_ = 0;
    std::map<std::string, int> hits_;
};

// [name, value] pairs as the page sends them (a braced list alone would
// become a JSON object).
json header_pairs(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    // A JSON array of two-element arrays keeps duplicate names and their order, as the repeated
    // Accept case needs.
    json list = json::array();
    for (const auto& [name, value] : pairs) list.push_back(json::array({name, value}));
    return list;
}

class http_service : public ::testing::Test {
protected:
    void SetUp() override {
        // The scope admits localhost, so the test server is reachable, and the test CA is added so
        // its certificate is accepted.
        register_http_service(services_,
                              http_scope{{"localhost", "ledrona.ch"}, fs::path(LEDRONA_TEST_CA_DIR "/ca.pem")});
    }

    result<json> open(const std::string& url, const std::string& method = "GET", json headers = json::array(),
                      json body = nullptr) {
        return call(services_, "http_open",
                    {{"method", method}, {"url", url}, {"headers", std::move(headers)}, {"body", std::move(body)}});
    }
    std::uint32_t opened(const std::string& url, const std::string& method = "GET", json headers = json::array(),
                         json body = nullptr) {
        // On failure opened records a failed expectation and returns rid 0, so the test goes on
        // and fails on later calls.
        auto rid = open(url, method, std::move(headers), std::move(body));
        EXPECT_TRUE(rid.ok()) << rid.error();
        return rid.ok() ? rid->get<std::uint32_t>() : 0;
    }
    result<json> send(std::uint32_t rid) { return call(services_, "http_send", {{"rid", rid}}); }
    result<json> read(std::uint32_t rid) { return call(services_, "http_read", {{"rid", rid}}); }

    // The whole body, chunk by chunk as the page reads it.
    std::string read_body(std::uint32_t rid, int* chunks = nullptr) {
        std::string body;
        for (;;) {
            auto chunk = read(rid);
            EXPECT_TRUE(chunk.ok()) << chunk.error();
            // Stops on an error or on the chunk marked done; a done chunk carries no data.
            if (!chunk.ok() || (*chunk)["done"].get<bool>()) return body;
            auto bytes = base64_decode((*chunk)["chunk"].get<std::string>());
            EXPECT_TRUE(bytes.ok());
            body += *bytes;
            if (chunks) ++*chunks;
        }
    }

    connection_counter outside_;
    // Declared after outside_ because the server's outside URL is built from the counter's port.
    https_server server_{outside_.url("127.0.0.1", "/landing")};
    registry services_;
};

TEST(http_scope, https_hosts_of_the_configured_domains_only) {
    http_scope scope{{"ledrona.ch", "ledrona.net"}, std::nullopt};
    // Scheme and host are matched without regard to case, a port is allowed, and user information
    // before the host does not change it.
    const std::vector<std::string> allowed = {"https://ledrona.ch/", "https://app.ledrona.ch/api/v1/kiosk/scan?x=1",
                                              "https://a.b.ledrona.net:8443/", "HTTPS://APP.LEDRONA.CH/",
                                              "https://user:pw@app.ledrona.ch/"};
    // The host must be one of the domains or end in a dot followed by one; after an @ the host is
    // what follows it, a domain in the query is not the host, and a trailing dot is refused.
    const std::vector<std::string> refused = {"http://app.ledrona.ch/",
                                              "https://ledrona.ch.evil.example/",
                                              "https://evilledrona.ch/",
                                              "https://app.ledrona.ch@evil.example/",
                                              "https://evil.example/?h=ledrona.ch",
                                              "wss://app.ledrona.ch/",
                                              "https://localhost/",
                                              "https://127.0.0.1/",
                                              "app.ledrona.ch/api",
                                              "",
                                              "https://app.ledrona.ch.:443/"};
    for (const auto& url : allowed) EXPECT_TRUE(url_in_scope(scope, url)) << url;
    for (const auto& url : refused) EXPECT_FALSE(url_in_scope(scope, url)) << url;
}

TEST(http_scope, every_label_of_the_host_is_letters_digits_and_hyphens) {
    // Labels may hold hyphens and digits, as punycode names do; underscores, other signs and empty
    // labels are refused.
    http_scope scope{{"ledrona.ch"}, std::nullopt};
    const std::vector<std::string> allowed = {"https://app-1.ledrona.ch/", "https://xn--caf-dma.ledrona.ch/"};
    const std::vector<std::string> refused = {"https://a_b.ledrona.ch/", "https://a!b.ledrona.ch/",
                                              "https://a..ledrona.ch/", "https://.ledrona.ch/",
                                              "https://a$b.ledrona.ch/", "https://a*.ledrona.ch/"};
    for (const auto& url : allowed) EXPECT_TRUE(url_in_scope(scope, url)) << url;
    for (const auto& url : refused) EXPECT_FALSE(url_in_scope(scope, url)) << url;
}

TEST(http_scope, the_build_scope_is_the_service_domains) {
    auto scope = configured_http_scope();
    EXPECT_TRUE(url_in_scope(scope, "https://app.ledrona.ch/api/v1"));
    EXPECT_TRUE(url_in_scope(scope, "https://api.ledrona.net/"));
#ifdef LEDRONA_TEST_BUILD
    EXPECT_TRUE(url_in_scope(scope, "https://localhost:8443/"));
    EXPECT_EQ(scope.extra_ca_file, fs::path(LEDRONA_TEST_CA_DIR "/ca.pem"));
#else
    EXPECT_FALSE(url_in_scope(scope, "https://localhost:8443/"));
    EXPECT_EQ(scope.extra_ca_file, std::nullopt);
#endif
}

TEST_F(http_service, urls_outside_the_scope_are_refused_before_any_connection) {
    // Three ways out of scope: an IP address, localhost over plain http (the first five characters
    // "https" become "http"), and a domain that is not configured.
    for (const auto& url : {outside_.url("127.0.0.1", "/x"), outside_.url("localhost", "/x").replace(0, 5, "http"),
                            std::string("https://example.org/")}) {
        auto refused = open(url);
        ASSERT_FALSE(refused.ok()) << url;
        EXPECT_EQ(refused.error(), "url not allowed on the configured scope: " + url);
    }
    // One loop iteration gives any connection that was started a chance to arrive before the count
    // is checked.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(outside_.connections(), 0);
}

TEST_F(http_service, a_reply_gives_status_text_final_url_headers_and_body) {
    auto rid = opened(server_.url("/hello"));
    auto reply = send(rid);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ((*reply)["status"], 200);
    EXPECT_EQ((*reply)["statusText"], "OK");
    EXPECT_EQ((*reply)["url"], server_.url("/hello"));
    EXPECT_NE(std::find((*reply)["headers"].begin(), (*reply)["headers"].end(), json::array({"X-Reply", "yes"})),
              (*reply)["headers"].end())
        << (*reply)["headers"].dump();
    EXPECT_EQ(read_body(rid), "hello");
    // Once the body has ended, each further read again returns an empty chunk marked done.
    EXPECT_EQ(*read(rid), (json{{"chunk", ""}, {"done", true}})) << "reading past the end stays done";
    EXPECT_TRUE(call(services_, "resource_close", {{"rid", rid}}).ok());
}

TEST_F(http_service, method_headers_and_body_are_sent_and_explicit_headers_win) {
    // Two Accept entries test joining, and the User-Agent given by the page must replace the one
    // the service would set.
    auto rid = opened(server_.url("/echo"), "POST",
                      header_pairs({{"Content-Type", "application/json"},
                                    {"User-Agent", "ledrona-test"},
                                    {"Accept", "application/json"},
                                    {"Accept", "text/plain"},
                                    {"X-Custom", "a b"}}),
                      "eyJhIjoxfQ==");
    auto reply = send(rid);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ((*reply)["status"], 201);
    EXPECT_EQ((*reply)["statusText"], "Made It");
    // The base64 body reaches the server decoded, as the echoed body field shows.
    EXPECT_EQ(json::parse(read_body(rid)), (json{{"method", "POST"},
                                                 {"contentType", "application/json"},
                                                 {"accept", "application/json, text/plain"},
                                                 {"userAgent", "ledrona-test"},
                                                 {"custom", "a b"},
                                                 {"body", "{\"a\":1}"}}));
}

TEST_F(http_service, writes_with_an_idempotency_key_share_the_open_connection_other_writes_do_not) {
    auto post = [&](json headers) {
        auto rid = opened(server_.url("/echo"), "POST", std::move(headers), "eyJhIjoxfQ==");
        ASSERT_TRUE(send(rid).ok());
        read_body(rid);
        EXPECT_TRUE(call(services_, "resource_close", {{"rid", rid}}).ok());
    };
    post(header_pairs({{"Idempotency-Key", "key-1"}}));
    post(header_pairs({{"Idempotency-Key", "key-2"}}));
    post(json::array());
    post(json::array());
    // Each request records the port of its client connection, in order.
    const auto& ports = server_.client_ports;
    ASSERT_EQ(ports.size(), 4u);
    // The two keyed POSTs reuse one connection.
    EXPECT_EQ(ports[0], ports[1]) << "the second keyed write reused the connection";
    // The set holds the second keyed write and both unkeyed ones; three distinct ports show that
    // neither unkeyed write reused an open connection.
    EXPECT_EQ(std::set<guint16>({ports[1], ports[2], ports[3]}).size(), 3u) << "each write without a key connected anew";
}

TEST_F(http_service, only_a_keyed_write_is_sent_again_when_its_reused_connection_drops) {
    struct write_case {
        std::string method;
        json headers;
        int sent;
    };
    // The expected count is how often /drop is reached: unkeyed writes once, the keyed PUT a
    // second time on a fresh connection.
    const std::vector<write_case> cases = {
        {"PUT", json::array(), 1},
        {"DELETE", json::array(), 1},
        {"PUT", header_pairs({{"Idempotency-Key", "key-put"}}), 2},
    };
    for (const auto& [method, headers, sent] : cases) {
        // An open connection to reuse.
        auto warm = opened(server_.url("/hello"));
        ASSERT_TRUE(send(warm).ok());
        read_body(warm);
        const int before = server_.hits("/drop");
        auto reply = send(opened(server_.url("/drop"), method, headers));
        // The reply fails in every case, since the resent request meets /drop as well.
        EXPECT_FALSE(reply.ok()) << method;
        EXPECT_EQ(server_.hits("/drop") - before, sent) << method << " " << headers.dump();
    }
}

TEST_F(http_service, a_write_is_not_redirected) {
    for (const std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
        auto rid = opened(server_.url("/redirect-in"), method, header_pairs({{"Idempotency-Key", "key-1"}}), "e30=");
        auto reply = send(rid);
        ASSERT_TRUE(reply.ok()) << reply.error();
        // The 302 itself is the reply, and the final URL stays the one requested.
        EXPECT_EQ((*reply)["status"], 302) << method;
        EXPECT_EQ((*reply)["url"], server_.url("/redirect-in"));
        read_body(rid);
    }
    // No write ever reached the redirection target.
    EXPECT_EQ(server_.hits("/hello"), 0);
}

TEST_F(http_service, a_body_past_the_limit_fails_and_a_stalled_one_cancelled_frees_its_connection) {
    registry bounded;
    // A registry of its own with a 1 MiB body limit, so the endless body fails after a bounded
    // read.
    register_http_service(bounded, http_scope{{"localhost"}, fs::path(LEDRONA_TEST_CA_DIR "/ca.pem")},
                          http_limits{.max_body_bytes = 1 << 20});
    auto open_and_send = [&](const std::string& path) {
        auto rid = call(bounded, "http_open",
                        {{"method", "GET"}, {"url", server_.url(path)}, {"headers", json::array()}, {"body", nullptr}});
        EXPECT_TRUE(rid.ok()) << rid.error();
        EXPECT_TRUE(call(bounded, "http_send", {{"rid", *rid}}).ok());
        return rid->get<std::uint32_t>();
    };
    // A body that never ends is given up at the limit, at once: closing it
    // does not read the rest first.
    auto endless = open_and_send("/endless");
    result<json> chunk = call(bounded, "http_read", {{"rid", endless}});
    while (chunk.ok() && !(*chunk)["done"].get<bool>()) chunk = call(bounded, "http_read", {{"rid", endless}});
    ASSERT_FALSE(chunk.ok());
    EXPECT_EQ(chunk.error(), "the reply body is larger than 1048576 bytes: it was not read to the end");
    EXPECT_TRUE(call(bounded, "resource_close", {{"rid", endless}}).ok());

    // Two bodies that never end hold both connections to the server until
    // the page's time-out cancels them, with a read pending as the page
    // leaves it; the next request then goes through.
    std::vector<answer> reads;
    for (int i = 0; i < 2; ++i) {
        auto stalled = open_and_send("/stall");
        // The first read takes the one chunk /stall sends; the read started after it waits on a
        // body that sends nothing more.
        ASSERT_TRUE(call(bounded, "http_read", {{"rid", stalled}}).ok());
        reads.push_back(start(bounded, "http_read", {{"rid", stalled}}));
        // The cancel is started after the pending read, as the page's time-out would, while that
        // read is still waiting.
        reads.push_back(start(bounded, "http_cancel", {{"rid", stalled}}));
    }
    auto next = call(bounded, "http_open",
                     {{"method", "GET"}, {"url", server_.url("/hello")}, {"headers", json::array()}, {"body", nullptr}});
    // The send is started before the cancels have run, so it only succeeds once the cancelled
    // requests give their connections back.
    answer head = start(bounded, "http_send", {{"rid", *next}});
    // Waiting on each read runs the main loop until the cancels have ended them.
    for (auto& read : reads) wait_for(read);
    ASSERT_TRUE(wait_for(head).ok());
}

TEST_F(http_service, malformed_requests_are_refused_at_open) {
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"method", "GET"}, {"url", server_.url("/")}, {"headers", json::array()}, {"body", "e30"}},
         "invalid args `body` for command `http_open`: Invalid padding."},
        {{{"method", "GET"}, {"url", server_.url("/")}, {"headers", json::array()}, {"body", 5}},
         "invalid args `body` for command `http_open`: expected a base64 string or null"},
        {{{"method", "GET"}, {"url", server_.url("/")}, {"headers", json::array({"X-A: b"})}},
         "invalid args `headers` for command `http_open`: expected [name, value] pairs of strings"},
        {{{"method", "GET"}, {"url", server_.url("/")}, {"headers", header_pairs({{"X-A\r\nX-B", "c"}})}},
         "invalid header name `X-A\r\nX-B`"},
        {{{"method", "GET"}, {"url", server_.url("/")}, {"headers", header_pairs({{"X-A", "b\r\nX-B: c"}})}},
         "invalid value for header `X-A`"},
        {{{"method", "GET"}, {"url", server_.url("/")}, {"headers", header_pairs({{"X-A", "b\x01"}})}},
         "invalid value for header `X-A`"},
        {{{"method", "GET"}, {"url", server_.url("/")}, {"headers", header_pairs({{"X-A", "\x7f"}})}},
         "invalid value for header `X-A`"},
        {{{"method", "POST"}, {"url", server_.url("/")}, {"headers", header_pairs({{"Idempotency-Key", ""}})}},
         "header `Idempotency-Key` may not be empty"},
        {{{"method", "GET /x HTTP/1.1\r\n"}, {"url", server_.url("/")}, {"headers", json::array()}},
         "method `GET /x HTTP/1.1\r\n` is not accepted: use GET, HEAD, POST, PUT, PATCH, DELETE or OPTIONS"},
    };
    for (const auto& [args, error] : cases) {
        auto refused = call(services_, "http_open", args);
        ASSERT_FALSE(refused.ok()) << args.dump();
        EXPECT_EQ(refused.error(), error);
    }
}

TEST_F(http_service, only_the_usual_methods_are_accepted) {
    // The accepted methods are matched exactly, so the lower-case get is refused.
    for (const std::string method : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
        EXPECT_TRUE(open(server_.url("/echo"), method).ok()) << method;
    for (const std::string method : {"CONNECT", "TRACE", "TRACK", "get", "PROPFIND"}) {
        auto refused = open(server_.url("/echo"), method);
        ASSERT_FALSE(refused.ok()) << method;
        EXPECT_EQ(refused.error(), "method `" + method +
                                       "` is not accepted: use GET, HEAD, POST, PUT, PATCH, DELETE or OPTIONS");
    }
    // A PATCH with a body must still go through after the checks.
    auto reply = send(opened(server_.url("/echo"), "PATCH", json::array(), "eA=="));
    ASSERT_TRUE(reply.ok()) << reply.error();
}

TEST_F(http_service, headers_that_frame_or_route_the_request_are_refused) {
    // The names are matched without regard to case, as host and proxy-connection show.
    for (const std::string name : {"Host", "host", "Content-Length", "Transfer-Encoding", "Connection", "Upgrade",
                                   "TE", "Trailer", "Keep-Alive", "Proxy-Authorization", "proxy-connection"}) {
        auto refused = open(server_.url("/echo"), "POST", header_pairs({{name, "x"}}));
        ASSERT_FALSE(refused.ok()) << name;
        EXPECT_EQ(refused.error(), "header `" + name + "` is set by the host, not the page");
    }
    using namespace std::string_literals;
    // The string literal keeps the NUL byte, which an ordinary C string would end at.
    const std::string with_nul = "X-A\0"s;
    auto nul = open(server_.url("/echo"), "GET", header_pairs({{with_nul, "x"}}));
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error(), "invalid header name `" + with_nul + "`");
    // Every request was refused at open, so nothing reached the server.
    EXPECT_EQ(server_.hits("/echo"), 0);
}

TEST_F(http_service, redirections_inside_the_scope_are_followed) {
    auto rid = opened(server_.url("/redirect-in"));
    auto reply = send(rid);
    ASSERT_TRUE(reply.ok()) << reply.error();
    // The final URL is the redirection's target inside the scope, not the URL requested.
    EXPECT_EQ((*reply)["url"], server_.url("/hello"));
    EXPECT_EQ(read_body(rid), "hello");
}

TEST_F(http_service, a_redirection_out_of_the_scope_fails_without_connecting) {
    auto reply = send(opened(server_.url("/redirect-out")));
    ASSERT_FALSE(reply.ok());
    // The error names the redirection's target, which lies outside the scope.
    EXPECT_EQ(reply.error(), "url not allowed on the configured scope: " + outside_.url("127.0.0.1", "/landing"));
    // The main context is drained fully before the count is read, so a connection that was started
    // would have been counted.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(outside_.connections(), 0);
}

TEST_F(http_service, replies_without_a_body_end_at_once) {
    for (int status : {204, 205, 304}) {
        auto rid = opened(server_.url("/status/" + std::to_string(status)));
        auto reply = send(rid);
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ((*reply)["status"], status);
        // 204, 205 and 304 carry no body, so the very first read already returns done.
        EXPECT_EQ(*read(rid), (json{{"chunk", ""}, {"done", true}})) << status;
    }
}

TEST_F(http_service, a_large_body_streams_in_chunks_and_reassembles_exactly) {
    auto rid = opened(server_.url("/big"));
    ASSERT_TRUE(send(rid).ok());
    int chunks = 0;
    std::string body = read_body(rid, &chunks);
    EXPECT_EQ(body.size(), server_.big_body.size());
    EXPECT_TRUE(body == server_.big_body);
    // More than one chunk shows the body was streamed rather than handed over whole.
    EXPECT_GT(chunks, 1);
}

TEST_F(http_service, cancelling_mid_body_rejects_the_pending_read) {
    auto rid = opened(server_.url("/stall"));
    ASSERT_TRUE(send(rid).ok());
    auto first = read(rid);
    ASSERT_TRUE(first.ok()) << first.error();
    // The first read returns the one chunk /stall sends, in base64.
    EXPECT_EQ((*first)["chunk"], "Zmlyc3Q=");

    answer pending = start(services_, "http_read", {{"rid", rid}});
    // One non-blocking iteration lets the read start; since no more data comes, it must still be
    // waiting.
    g_main_context_iteration(nullptr, FALSE);
    ASSERT_FALSE(pending->has_value()) << "the server sends nothing more";
    ASSERT_TRUE(call(services_, "http_cancel", {{"rid", rid}}).ok());
    auto cancelled = wait_for(pending);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "Request cancelled");
    // After the cancel, the rid answers every later read with the same error.
    EXPECT_EQ(read(rid).error(), "Request cancelled");
}

TEST_F(http_service, a_server_that_stops_answering_times_out_with_its_own_error) {
    registry impatient;
    // A registry of its own with a 1 second I/O time-out, so the hanging paths fail quickly.
    register_http_service(impatient, http_scope{{"localhost"}, fs::path(LEDRONA_TEST_CA_DIR "/ca.pem")},
                          http_limits{.io_timeout = std::chrono::seconds(1)});
    auto open_and_send = [&](const std::string& path) {
        auto rid = call(impatient, "http_open",
                        {{"method", "GET"}, {"url", server_.url(path)}, {"headers", json::array()}, {"body", nullptr}});
        EXPECT_TRUE(rid.ok()) << rid.error();
        // The send is made at once, so its result comes together with the rid.
        return std::make_pair(rid.ok() ? rid->get<std::uint32_t>() : 0, call(impatient, "http_send", {{"rid", *rid}}));
    };

    // No reply head at all.
    auto no_head = open_and_send("/hang").second;
    ASSERT_FALSE(no_head.ok());
    EXPECT_EQ(no_head.error(), "Socket I/O timed out");

    // A head and a first chunk, then silence in the middle of the body.
    auto [stalled, head] = open_and_send("/stall");
    ASSERT_TRUE(head.ok()) << head.error();
    ASSERT_TRUE(call(impatient, "http_read", {{"rid", stalled}}).ok());
    // The second read waits past the time-out on a body that sends nothing more.
    auto timed_out = call(impatient, "http_read", {{"rid", stalled}});
    ASSERT_FALSE(timed_out.ok());
    EXPECT_EQ(timed_out.error(), "Socket I/O timed out");
}

TEST_F(http_service, cancelling_a_pending_send_rejects_it) {
    auto rid = opened(server_.url("/hang"));
    answer pending = start(services_, "http_send", {{"rid", rid}});
    // The cancel comes only once the server has the request, so it ends a send already in flight.
    ASSERT_TRUE(run_until([&] { return server_.hits("/hang") == 1; }));
    ASSERT_TRUE(call(services_, "http_cancel", {{"rid", rid}}).ok());
    auto cancelled = wait_for(pending);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "Request cancelled");
}

TEST_F(http_service, a_request_cancelled_before_sending_is_never_sent) {
    auto rid = opened(server_.url("/hello"));
    // Cancelled right after open, the request must not be sent at all.
    ASSERT_TRUE(call(services_, "http_cancel", {{"rid", rid}}).ok());
    auto reply = send(rid);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "Request cancelled");
    EXPECT_EQ(server_.hits("/hello"), 0);
}

TEST_F(http_service, closing_a_request_ends_its_pending_call_and_frees_the_handle) {
    auto rid = opened(server_.url("/hang"));
    answer pending = start(services_, "http_send", {{"rid", rid}});
    ASSERT_TRUE(run_until([&] { return server_.hits("/hang") == 1; }));
    // Closing the rid ends the pending send just as a cancel would.
    ASSERT_TRUE(call(services_, "resource_close", {{"rid", rid}}).ok());
    EXPECT_EQ(wait_for(pending).error(), "Request cancelled");
    // The rid is freed, so any later use of it is refused by name.
    EXPECT_EQ(send(rid).error(), "no request is open under rid " + std::to_string(rid));
    EXPECT_TRUE(call(services_, "http_cancel", {{"rid", rid}}).ok()) << "a late cancel is harmless";
}

TEST_F(http_service, without_the_test_ca_the_server_is_not_trusted) {
    registry system_store_only;
    // No extra CA file: only the system's trust store is used, which does not hold the test CA.
    register_http_service(system_store_only, http_scope{{"localhost"}, std::nullopt});
    auto rid = call(system_store_only, "http_open",
                    {{"method", "GET"}, {"url", server_.url("/hello")}, {"headers", json::array()}, {"body", nullptr}});
    ASSERT_TRUE(rid.ok()) << rid.error();
    auto reply = call(system_store_only, "http_send", {{"rid", *rid}});
    ASSERT_FALSE(reply.ok());
    // The send fails on its own error, not as a cancellation.
    EXPECT_NE(reply.error(), "Request cancelled");
    // The connection fails before a request is sent, so the server never sees /hello.
    EXPECT_EQ(server_.hits("/hello"), 0);
}

}  // namespace
}  // namespace ledrona
