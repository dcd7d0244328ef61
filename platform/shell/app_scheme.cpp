// app://localhost/: the application's own pages, served from its store. Nothing else is local.
#include <string_view>

#include "manifest/caller_origin.hpp"
#include "platform/shell/native.hpp"
#include "url/url.hpp"

namespace quillet::shell {
namespace {

constexpr std::string_view kScheme = "app";

void refuse(WebKitURISchemeRequest* request, const char* why) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // The same test as for a local caller: another host, a port or a user name under the scheme
  // would be a second, unlisted local origin.
  const auto address = url::parse(webkit_uri_scheme_request_get_uri(request));
  if (!address || !manifest::is_local_page(*address)) {
    return refuse(request, "not a page of this application");
  }
  const char* asked = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = asked != nullptr && *asked != '\0' ? asked : "/";
  const auto& assets = shell->settings().assets;
  auto page = assets ? assets(path) : std::nullopt;
  if (!page) return refuse(request, "no such page");

  // The stream owns the bytes; each request gets its own copy, as the store decompresses anew.
  const auto size = static_cast<gssize>(page->size());
  auto* owned = new std::vector<std::uint8_t>(std::move(*page));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  // The store's fallback answers every path with the index page, so the bytes decide the type,
  // helped by a file name only where the path ends in one: "/" itself names none (GIO would take
  // it for a folder, and WebKit would download the page instead of showing it).
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::string file = name.find('.') != std::string_view::npos ? std::string(name) : "";
  gboolean uncertain = FALSE;
  GCharPtr content_type(g_content_type_guess(file.empty() ? nullptr : file.c_str(), owned->data(),
                                             owned->size(), &uncertain));
  GCharPtr mime(g_content_type_get_mime_type(content_type.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              mime ? mime.get() : "application/octet-stream");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, Shell& shell) {
  webkit_web_context_register_uri_scheme(context, kScheme.data(), serve, &shell, nullptr);
  // Secure, so the pages get the features of a secure context as https pages do.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kScheme.data());
}

}  // namespace quillet::shell
