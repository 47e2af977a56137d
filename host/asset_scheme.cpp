/*
 * Serves the compiled-in asset table to WebKit under the page scheme. register_asset_scheme builds
 * one asset_server, which holds the table and the policy string, hands its ownership to WebKit
 * together with a deleter, and marks the scheme secure and CORS-enabled. Each request reaches
 * on_request, which calls serve. serve resolves the path with find_asset, decompresses the asset,
 * wraps the bytes in a memory stream and finishes the request with a 200 response. On any failure,
 * including a thrown exception, the request is finished with an error instead.
 */
#include "asset_scheme.hpp"

#include <exception>
#include <memory>
#include <string>

#include "glib_ptr.hpp"

namespace ledrona {
namespace {

struct asset_server {
    const asset_table& table;
    std::string policy;  // for HTML documents
};

// The body moves onto the heap so that the GBytes points at its data without a copy; the free
// function deletes the string once the last reference to the bytes is dropped.
GBytes* bytes_of(std::string body) {
    auto* owned = new std::string(std::move(body));
    return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
}

void serve(const asset_server& server, WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    const asset* found = find_asset(server.table, path ? path : "/");
    // find_asset falls back to "/index.html", so null here means the table has no index page at
    // all.
    if (!found) return finish_with_error(request, "the application has no index.html");
    auto body = decompress(*found);
    if (!body) return finish_with_error(request, body.error());

    // The length is taken before bytes_of moves the string out of `body`.
    const gint64 length = static_cast<gint64>(body->size());
    // g_autoptr drops this reference at the end of the scope; the memory stream holds its own
    // reference to the bytes.
    g_autoptr(GBytes) bytes = bytes_of(std::move(*body));
    g_object_ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_object_ptr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    // content_type returns a string_view, which is copied here because the calls below need a
    // null-terminated string.
    const std::string type(content_type(found->path));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The headers replace WebKit's own, so they say the type again for fetch().
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_set_content_type(headers, type.c_str(), nullptr);
    // Only HTML documents get the policy header: "/index.html" carries it, "/assets/x.js" does
    // not.
    if (is_html(found->path))
        soup_message_headers_append(headers, "Content-Security-Policy", server.policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// No exception may pass back into WebKit's C code, so a throw inside serve still finishes the
// request, with the exception's message.
void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
    try {
        serve(*static_cast<const asset_server*>(data), request);
    } catch (const std::exception& e) {
        finish_with_error(request, e.what());
    }
}

}  // namespace

bool is_own_page(std::string_view uri) {
    const std::string_view origin = page_origin;
    return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

void register_asset_scheme(WebKitWebContext* context, const asset_table& table) {
    // The policy is built once, from the table's script hashes; release() passes ownership to
    // WebKit, which deletes the server through the destroy function given below.
    auto server = std::make_unique<asset_server>(asset_server{table, content_security_policy(table.script_hashes)});
    webkit_web_context_register_uri_scheme(context, page_scheme, on_request, server.release(),
                                           [](gpointer p) { delete static_cast<asset_server*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

}  // namespace ledrona
