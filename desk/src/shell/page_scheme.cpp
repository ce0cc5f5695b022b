/*
 * Serves the embedded page under the program's own URI scheme. register_page_scheme hands `serve`
 * the configuration as user data. For each request, `serve` answers only the configured page's
 * path under the page origin, sending the embedded bytes as UTF-8 HTML. Every other request ends
 * in a not-found error.
 */
#include "shell/page_scheme.h"

#include <string>

#include "shell/embedded_page.h"
#include "shell/gobject_ptr.h"

namespace tovu {
namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// `data` is the AppConfig given at registration, read again on every request. Example: with page
// "app.html", only the path "/app.html" under the page origin passes the check.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& config = *static_cast<const AppConfig*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The page is the only asset; it refers to no other file.
  if (!uri.starts_with(config.page_origin() + "/") || path == nullptr ||
      "/" + config.main_window.page != path) {
    finish_not_found(request);
    return;
  }
  // Failing to get the embedded page fails the request with that message rather than serving an
  // empty body.
  auto page = embedded_page();
  if (!page) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, page.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The memory stream takes its own reference to the bytes, so ours is dropped right after; the
  // response is told the page's size as its length.
  GBytes* bytes = g_bytes_new(page->data(), page->size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page->size())));
  webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AppConfig& config) {
  // The config's address travels as user data with no destroy notify, which is why it must outlive
  // the context.
  webkit_web_context_register_uri_scheme(context, config.page_scheme.c_str(), serve,
                                         const_cast<AppConfig*>(&config), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.page_scheme.c_str());
}

}  // namespace tovu
