#include "http_service.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <set>

#include <libsoup/soup.h>

#include "base64.hpp"
#include "glib_ptr.hpp"
#include "resources.hpp"
#include "text.hpp"

namespace ledrona {
namespace {

constexpr gsize read_chunk_size = 64 * 1024;
constexpr const char* cancelled_text = "Request cancelled";

std::string scope_refusal(std::string_view url) {
    return "url not allowed on the configured scope: " + std::string(url);
}

struct g_error_free_deleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using g_error_ptr = std::unique_ptr<GError, g_error_free_deleter>;

struct g_uri_unref_deleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using g_uri_ptr = std::unique_ptr<GUri, g_uri_unref_deleter>;

std::string lower_ascii(std::string_view text) {
    return g_chars(g_ascii_strdown(text.data(), static_cast<gssize>(text.size()))).get();
}

// Every label letters, digits and hyphens: nothing a resolver or a proxy
// could read differently from this check.
bool is_dns_name(std::string_view host) {
    while (true) {
        auto dot = host.find('.');
        std::string_view label = host.substr(0, dot);
        if (label.empty() || !std::all_of(label.begin(), label.end(), [](unsigned char c) {
                return g_ascii_isalnum(c) || c == '-';
            }))
            return false;
        if (dot == std::string_view::npos) return true;
        host.remove_prefix(dot + 1);
    }
}

bool uri_in_scope(const http_scope& scope, GUri* uri) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (!scheme || g_ascii_strcasecmp(scheme, "https") != 0 || !host || !is_dns_name(host)) return false;
    std::string h = lower_ascii(host);
    return std::any_of(scope.domains.begin(), scope.domains.end(), [&](const std::string& domain) {
        std::string d = lower_ascii(domain);
        return h == d || h.ends_with("." + d);
    });
}

// Parsed as libsoup parses the URLs it is given.
g_uri_ptr parse_http_uri(const std::string& url) {
    return g_uri_ptr(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
}

std::string uri_text(GUri* uri) { return g_chars(g_uri_to_string(uri)).get(); }

// RFC 9110 token characters, for header names.
bool is_token(std::string_view text) {
    constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](unsigned char c) {
        return g_ascii_isalnum(c) || symbols.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

constexpr std::array<std::string_view, 7> accepted_methods = {"GET",   "HEAD",   "POST",   "PUT",
                                                              "PATCH", "DELETE", "OPTIONS"};

bool is_accepted_method(std::string_view method) {
    return std::find(accepted_methods.begin(), accepted_methods.end(), method) != accepted_methods.end();
}

// Headers that decide where the request goes or how its bytes are framed:
// libsoup sets them from the URL and the body.
bool is_host_only_header(std::string_view name) {
    constexpr std::array<std::string_view, 8> framing = {"host",    "content-length", "transfer-encoding", "connection",
                                                         "upgrade", "te",             "trailer",           "keep-alive"};
    std::string lower = lower_ascii(name);
    return lower.starts_with("proxy-") || std::find(framing.begin(), framing.end(), lower) != framing.end();
}

// RFC 9110 field values: visible characters, spaces and tabs, and bytes from
// 0x80 on; no other control character.
bool is_header_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

struct http_client {
    http_scope scope;
    std::size_t max_body_bytes = 0;
    g_object_ptr<SoupSession> session;
    g_object_ptr<GTlsDatabase> extra_ca;
};

class http_request : public resource {
public:
    enum class stage { opened, sending, receiving };

    http_request(std::shared_ptr<http_client> client, SoupMessage* message)
        : client_(std::move(client)), message_(message), cancellable_(g_cancellable_new()) {
        g_signal_connect(message, "restarted", G_CALLBACK(on_restarted), this);
        if (client_->extra_ca)
            g_signal_connect(message, "accept-certificate", G_CALLBACK(on_accept_certificate), client_->extra_ca.get());
    }
    ~http_request() override { g_signal_handlers_disconnect_by_data(message_.get(), this); }
    http_request(const http_request&) = delete;
    http_request& operator=(const http_request&) = delete;

    void release() override { cancel(); }

    void cancel() {
        cancelled_ = true;
        g_cancellable_cancel(cancellable_.get());
    }
    bool cancelled() const { return cancelled_; }

    SoupSession* session() const { return client_->session.get(); }
    SoupMessage* message() const { return message_.get(); }
    GCancellable* cancellable() const { return cancellable_.get(); }

    stage current = stage::opened;
    // Null once the body has ended, or for replies that have none.
    g_object_ptr<GInputStream> body;
    std::size_t body_bytes = 0;
    std::size_t max_body_bytes() const { return client_->max_body_bytes; }

    std::string failure_text(const GError* error) const {
        if (redirect_refusal_) return *redirect_refusal_;
        if (cancelled_ || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return cancelled_text;
        return error->message;
    }

private:
    // A redirection is followed by libsoup; the new address is checked here,
    // before the message is sent again, and the request stopped if it left
    // the scope.
    static void on_restarted(SoupMessage* message, gpointer self) noexcept {
        auto* request = static_cast<http_request*>(self);
        GUri* uri = soup_message_get_uri(message);
        try {
            if (uri_in_scope(request->client_->scope, uri)) return;
            request->redirect_refusal_ = scope_refusal(uri_text(uri));
        } catch (...) {
            // Out of memory: the request stops all the same.
        }
        g_cancellable_cancel(request->cancellable_.get());
    }

    // Only connected when an extra CA is configured (test builds): a server
    // certificate the system store rejects is accepted when it chains to it.
    static gboolean on_accept_certificate(SoupMessage* message, GTlsCertificate* certificate, GTlsCertificateFlags,
                                          gpointer database) {
        GUri* uri = soup_message_get_uri(message);
        g_object_ptr<GSocketConnectable> identity(g_network_address_new(g_uri_get_host(uri), 443));
        GTlsCertificateFlags errors = g_tls_database_verify_chain(
            G_TLS_DATABASE(database), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(), nullptr,
            G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
        return errors == 0;
    }

    std::shared_ptr<http_client> client_;
    g_object_ptr<SoupMessage> message_;
    g_object_ptr<GCancellable> cancellable_;
    bool cancelled_ = false;
    std::optional<std::string> redirect_refusal_;
};

// Kept alive by an asynchronous operation until its callback runs.
struct pending_call {
    std::shared_ptr<http_request> request;
    reply_fn reply;
};

// Exceptions never cross a GLib callback: they become the call's error.
template <class Fn>
void answer_from_callback(pending_call& call, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        call.reply(fail(std::string("internal error: ") + e.what()));
    } catch (...) {
        call.reply(fail("internal error"));
    }
}

bool has_no_body(guint status) {
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// Iterated rather than visited with a callback, so that nothing thrown here
// unwinds through libsoup.
json reply_headers(SoupMessage* message) {
    json headers = json::array();
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
        headers.push_back(json::array({utf8_lossy(name), utf8_lossy(value)}));
    return headers;
}

result<std::shared_ptr<http_request>> find_request(const json& args) {
    auto rid = args.at("rid").get<resource_id>();
    if (auto request = find_resource_as<http_request>(rid)) return request;
    return fail("no request is open under rid " + std::to_string(rid));
}

result<std::string> request_body(const json& args) {
    auto body = args.find("body");
    if (body == args.end() || body->is_null()) return std::string();
    if (!body->is_string())
        return fail("invalid args `body` for command `http_open`: expected a base64 string or null");
    auto bytes = base64_decode(body->get_ref<const std::string&>());
    if (!bytes) return fail("invalid args `body` for command `http_open`: " + bytes.error());
    return bytes;
}

// Headers given by the page replace any of the same name that libsoup or the
// body would set; a name given twice keeps both values.
status apply_headers(SoupMessage* message, const json& headers) {
    SoupMessageHeaders* target = soup_message_get_request_headers(message);
    std::set<std::string> seen;
    for (const auto& pair : headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return fail("invalid args `headers` for command `http_open`: expected [name, value] pairs of strings");
        const auto& name = pair[0].get_ref<const std::string&>();
        const auto& value = pair[1].get_ref<const std::string&>();
        if (!is_token(name)) return fail("invalid header name `" + name + "`");
        if (is_host_only_header(name)) return fail("header `" + name + "` is set by the host, not the page");
        if (!is_header_value(value)) return fail("invalid value for header `" + name + "`");
        // An empty key would still make the write count as safe to resend.
        if (value.empty() && lower_ascii(name) == "idempotency-key")
            return fail("header `" + name + "` may not be empty");
        if (seen.insert(lower_ascii(name)).second)
            soup_message_headers_replace(target, name.c_str(), value.c_str());
        else
            soup_message_headers_append(target, name.c_str(), value.c_str());
    }
    return succeeded();
}

bool is_write(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// libsoup resends a request on another connection when a reused one turns
// out to be closed, and sends a POST or PATCH on a new connection each time
// (a TCP and TLS handshake per write) since a resent write could be applied
// twice. It counts PUT and DELETE as safe to resend; here only a write that
// carries an Idempotency-Key is, since the service applies it at most once
// however often it comes. Such a write may use the open connection; any
// other gets a new one, where nothing is resent.
//
// A write is never redirected: libsoup would turn a POST redirected with
// 301, 302 or 303 into a GET that still carries its Idempotency-Key and
// Authorization. The page gets the redirection as the reply.
void set_write_rules(SoupMessage* message, std::string_view method) {
    if (!is_write(method)) return;
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    if (soup_message_headers_get_one(soup_message_get_request_headers(message), "Idempotency-Key"))
        soup_message_add_flags(message, SOUP_MESSAGE_IDEMPOTENT);
    else
        soup_message_add_flags(message, SOUP_MESSAGE_NEW_CONNECTION);
}

result<json> http_open(const std::shared_ptr<http_client>& client, const json& args) {
    const auto& method = args.at("method").get_ref<const std::string&>();
    const auto& url = args.at("url").get_ref<const std::string&>();
    if (!is_accepted_method(method))
        return fail("method `" + method + "` is not accepted: use GET, HEAD, POST, PUT, PATCH, DELETE or OPTIONS");
    // The URI checked is the one libsoup is given, so both read the same host.
    g_uri_ptr uri = parse_http_uri(url);
    if (!uri || !uri_in_scope(client->scope, uri.get())) return fail(scope_refusal(url));
    auto body = request_body(args);
    if (!body) return fail(body.error());

    auto request = std::make_shared<http_request>(client, soup_message_new_from_uri(method.c_str(), uri.get()));
    if (!body->empty()) {
        GBytes* bytes = g_bytes_new(body->data(), body->size());
        soup_message_set_request_body_from_bytes(request->message(), nullptr, bytes);
        g_bytes_unref(bytes);
    }
    if (auto applied = apply_headers(request->message(), args.at("headers")); !applied) return fail(applied.error());
    set_write_rules(request->message(), method);
    return json(add_resource(std::move(request)));
}

void on_sent(GObject* source, GAsyncResult* outcome, gpointer data) {
    std::unique_ptr<pending_call> call(static_cast<pending_call*>(data));
    answer_from_callback(*call, [&] {
        http_request& request = *call->request;
        GError* raw_error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), outcome, &raw_error);
        g_error_ptr error(raw_error);
        if (!stream) {
            call->reply(fail(request.failure_text(error.get())));
            return;
        }
        SoupMessage* message = request.message();
        guint status = soup_message_get_status(message);
        request.body.reset(stream);
        if (has_no_body(status)) request.body.reset();
        request.current = http_request::stage::receiving;
        const char* reason = soup_message_get_reason_phrase(message);
        call->reply(json{{"status", status},
                         {"statusText", utf8_lossy(reason ? reason : "")},
                         {"url", utf8_lossy(uri_text(soup_message_get_uri(message)))},
                         {"headers", reply_headers(message)}});
    });
}

void http_send(const json& args, reply_fn reply) {
    auto request = find_request(args);
    if (!request) return reply(fail(request.error()));
    auto& r = **request;
    if (r.cancelled()) return reply(fail(cancelled_text));
    if (r.current != http_request::stage::opened) return reply(fail("request already sent"));
    r.current = http_request::stage::sending;
    soup_session_send_async(r.session(), r.message(), G_PRIORITY_DEFAULT, r.cancellable(), on_sent,
                            new pending_call{*request, std::move(reply)});
}

void on_read(GObject* source, GAsyncResult* outcome, gpointer data) {
    std::unique_ptr<pending_call> call(static_cast<pending_call*>(data));
    answer_from_callback(*call, [&] {
        http_request& request = *call->request;
        GError* raw_error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), outcome, &raw_error);
        g_error_ptr error(raw_error);
        if (!bytes) {
            // The failure is told as it was, before the request is stopped on
            // the host (a failed body is not resumed).
            std::string text = request.failure_text(error.get());
            request.body.reset();
            request.cancel();
            call->reply(fail(std::move(text)));
            return;
        }
        gsize size = 0;
        const void* chunk = g_bytes_get_data(bytes, &size);
        request.body_bytes += size;
        if (request.body_bytes > request.max_body_bytes()) {
            g_bytes_unref(bytes);
            request.body.reset();
            request.cancel();
            call->reply(fail("the reply body is larger than " + std::to_string(request.max_body_bytes()) +
                             " bytes: it was not read to the end"));
            return;
        }
        json answer{{"chunk", g_chars(g_base64_encode(static_cast<const guchar*>(chunk), size)).get()},
                    {"done", size == 0}};
        g_bytes_unref(bytes);
        if (size == 0) request.body.reset();
        call->reply(std::move(answer));
    });
}

void http_read(const json& args, reply_fn reply) {
    auto request = find_request(args);
    if (!request) return reply(fail(request.error()));
    auto& r = **request;
    if (r.cancelled()) return reply(fail(cancelled_text));
    if (r.current != http_request::stage::receiving) return reply(fail("request not sent yet"));
    if (!r.body) return reply(json{{"chunk", ""}, {"done", true}});
    g_input_stream_read_bytes_async(r.body.get(), read_chunk_size, G_PRIORITY_DEFAULT, r.cancellable(), on_read,
                                    new pending_call{*request, std::move(reply)});
}

result<json> http_cancel(const json& args) {
    // Cancelling a request that is already gone is no fault: the page's timer
    // may fire after it closed the request.
    if (auto request = find_request(args)) (*request)->cancel();
    return json(nullptr);
}

std::shared_ptr<http_client> make_client(http_scope scope, const http_limits& limits) {
    auto client = std::make_shared<http_client>();
    client->max_body_bytes = limits.max_body_bytes;
    const auto seconds = static_cast<guint>(limits.io_timeout.count());
    client->session.reset(soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr));
    if (scope.extra_ca_file) {
        GError* raw_error = nullptr;
        client->extra_ca.reset(g_tls_file_database_new(scope.extra_ca_file->c_str(), &raw_error));
        g_error_ptr error(raw_error);
        if (error) g_warning("extra CA %s not loaded: %s", scope.extra_ca_file->c_str(), error->message);
    }
    client->scope = std::move(scope);
    return client;
}

std::vector<std::string> split_domains(std::string_view list) {
    std::vector<std::string> domains;
    while (!list.empty()) {
        auto comma = list.find(',');
        if (auto domain = list.substr(0, comma); !domain.empty()) domains.emplace_back(domain);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return domains;
}

}  // namespace

http_scope configured_http_scope() {
    http_scope scope{split_domains(LEDRONA_SERVICE_DOMAINS), std::nullopt};
#ifdef LEDRONA_TEST_BUILD
    scope.domains.push_back("localhost");
    scope.extra_ca_file = LEDRONA_TEST_CA_FILE;
#endif
    return scope;
}

bool url_in_scope(const http_scope& scope, std::string_view url) {
    g_uri_ptr uri = parse_http_uri(std::string(url));
    return uri && uri_in_scope(scope, uri.get());
}

void register_http_service(registry& r) { register_http_service(r, configured_http_scope()); }

void register_http_service(registry& r, http_scope scope, http_limits limits) {
    auto client = make_client(std::move(scope), limits);
    r.add_command("http_open", {{"method", arg_type::string}, {"url", arg_type::string}, {"headers", arg_type::array}},
                  [client](const json& args) { return http_open(client, args); });
    r.add_service("http_send", {{"rid", arg_type::u32}}, http_send);
    r.add_service("http_read", {{"rid", arg_type::u32}}, http_read);
    r.add_command("http_cancel", {{"rid", arg_type::u32}}, http_cancel);
    register_resource_close(r);
}

}  // namespace ledrona
