/*
 * Serves the webview's two URI schemes from callbacks that WebKit calls per request. The page
 * scheme looks up embedded, compressed assets by decoded path and answers HTML with a fresh nonce
 * and its content security policy; the asset scheme streams a file whose descriptor open_asset
 * gives. Both scheme callbacks answer through respond, which sets status, type and headers and
 * forbids caching, and both schemes are registered as secure and CORS-enabled.
 */
#include "shell/schemes.h"

#include "shell/asset_scope.h"
#include "shell/gobject_ptr.h"
#include "shell/page_policy.h"
#include "shell/shell.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <string>
#include <utility>

namespace orvex {

namespace {

struct Header {
    const char* name;
    std::string value;
};

void respond(WebKitURISchemeRequest* request, int status, const std::string& content_type,
             GInputStream* stream, gint64 length, std::initializer_list<Header> headers = {}) {
    // The response wrapper drops its reference after the request is finished with it.
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Every answer, refusals included, carries no-store, so the webview never reuses an earlier
    // body or policy.
    soup_message_headers_append(soup_headers, "Cache-Control", "no-store");
    for (const auto& header : headers) soup_message_headers_append(soup_headers, header.name, header.value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes it
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                   std::string body, std::initializer_list<Header> headers = {}) {
    // The body moves to the heap so the GBytes can use its memory without a copy; the free
    // function deletes the string when the last reference to the bytes goes.
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); },
                                               owned);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
    // The memory stream holds its own reference to the bytes, so dropping this one leaves the body
    // alive until the stream is done.
    g_bytes_unref(bytes);
    respond(request, status, content_type, stream.get(), length, headers);
}

void respond_refused(WebKitURISchemeRequest* request, int status, const std::string& why) {
    // Refusals are plain-text bodies with the reason, sent with the given status.
    respond_bytes(request, status, "text/plain; charset=utf-8", why);
}

std::string request_path(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is treated as an empty path, which serve_page_file maps to the
    // index page.
    return path ? path : "";
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    // The span registered with the scheme; register_page_scheme owns it on the heap.
    auto* assets = static_cast<std::span<const EmbeddedAsset>*>(data);
    auto path = percent_decode(request_path(request));
    // A path that does not percent-decode is refused with 400 and the decoder's reason.
    if (!path) return respond_refused(request, 400, path.error());
    // Both an empty path and the root serve the index page.
    if (path->empty() || *path == "/") *path = "/index.html";

    const EmbeddedAsset* asset = find_asset(*assets, *path);
    if (!asset) return respond_refused(request, 404, "no such file: " + *path);
    auto bytes = decompress_asset(*asset);
    // A failed decompression is refused with 500 and its reason.
    if (!bytes) return respond_refused(request, 500, bytes.error());

    std::string type = content_type_for(*path);
    if (type.starts_with("text/html")) {
        // Every document gets its own nonce and the policy that names it.
        ServedPage page = prepare_page(*bytes, fresh_nonce(), asset_origin);
        return respond_bytes(request, 200, type, std::move(page.body),
                             {{"Content-Security-Policy", std::move(page.policy)}});
    }
    // Non-HTML assets go out as decompressed, with no policy header.
    respond_bytes(request, 200, type, std::move(*bytes));
}

void serve_asset_file(WebKitURISchemeRequest* request, gpointer) {
    std::string path = request_path(request);
    // The raw path, not the decoded one, is handed to open_asset; any failure it reports is a 403.
    auto file = open_asset(path);
    if (!file) return respond_refused(request, 403, file.error());
    // The length is read before release hands the descriptor to the stream.
    gint64 length = static_cast<gint64>(file->size());
    // The stream owns the descriptor from here on; WebKit reads it off the loop.
    GObjectPtr<GInputStream> stream(g_unix_input_stream_new(file->release(), TRUE));
    auto decoded = percent_decode(path);
    // The content type comes from the decoded path, falling back to the raw one when it does not
    // decode.
    respond(request, 200, content_type_for(decoded ? *decoded : path), stream.get(), length);
}

void register_scheme(WebKitWebContext* context, const char* scheme) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking the scheme secure and CORS-enabled lets the page's documents and fetches treat its
    // responses like those of a secure web origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets) {
    // The span is copied to the heap because WebKit keeps the user data pointer; the destroy
    // notify deletes it when the context lets go of the scheme, while the assets it points at stay
    // the caller's.
    auto* table = new std::span<const EmbeddedAsset>(assets);
    webkit_web_context_register_uri_scheme(
        context, page_scheme, serve_page_file, table,
        [](gpointer data) { delete static_cast<std::span<const EmbeddedAsset>*>(data); });
    register_scheme(context, page_scheme);
}

void register_asset_scheme(WebKitWebContext* context) {
    // The asset callback needs no table, so neither user data nor a destroy notify is given.
    webkit_web_context_register_uri_scheme(context, asset_scheme, serve_asset_file, nullptr, nullptr);
    register_scheme(context, asset_scheme);
}

}  // namespace orvex
