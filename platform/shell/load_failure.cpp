// Failed navigations of a window's top frame, told to its load-failure handler with the status
// number of the Windows web engine, and the stand-in page that the handler gives.
#include <libsoup/soup.h>

#include <array>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

// COREWEBVIEW2_WEB_ERROR_STATUS values.
enum Status : int {
  kUnknown = 0,
  kCommonNameIsIncorrect = 1,
  kCertificateExpired = 2,
  kClientCertificateContainsErrors = 3,
  kCertificateRevoked = 4,
  kCertificateIsInvalid = 5,
  kServerUnreachable = 6,
  kTimeout = 7,
  kConnectionReset = 10,
  kDisconnected = 11,
  kCannotConnect = 12,
  kHostNameNotResolved = 13,
  kOperationCanceled = 14,
  kRedirectFailed = 15,
  kValidProxyAuthenticationRequired = 18,
};

struct ErrorRow {
  GQuark (*domain)();
  int code;  // any code of the domain when kAnyCode
  int status;
};
constexpr int kAnyCode = -1;

GQuark resolver_error() { return g_resolver_error_quark(); }
GQuark io_error() { return g_io_error_quark(); }
GQuark tls_error() { return g_tls_error_quark(); }
GQuark network_error() { return webkit_network_error_quark(); }
GQuark policy_error() { return webkit_policy_error_quark(); }
GQuark soup_session_error() { return soup_session_error_quark(); }

// The first row that matches decides; no row is status 0. Only WebKit's own cancellation and a
// navigation turned into a download are cancellations: GIO's "cancelled", which a TLS handshake
// with a plain-text port ends in after about 10 s, is a failed connection.
constexpr std::array kErrorTable{
    ErrorRow{io_error, G_IO_ERROR_CONNECTION_REFUSED, kCannotConnect},
    ErrorRow{resolver_error, kAnyCode, kHostNameNotResolved},
    ErrorRow{io_error, G_IO_ERROR_HOST_NOT_FOUND, kHostNameNotResolved},
    ErrorRow{io_error, G_IO_ERROR_TIMED_OUT, kTimeout},
    ErrorRow{io_error, G_IO_ERROR_CANCELLED, kTimeout},
    ErrorRow{io_error, G_IO_ERROR_HOST_UNREACHABLE, kServerUnreachable},
    ErrorRow{io_error, G_IO_ERROR_NETWORK_UNREACHABLE, kServerUnreachable},
    ErrorRow{io_error, G_IO_ERROR_CONNECTION_CLOSED, kConnectionReset},
    ErrorRow{io_error, G_IO_ERROR_NOT_CONNECTED, kDisconnected},
    ErrorRow{io_error, G_IO_ERROR_PROXY_NEED_AUTH, kValidProxyAuthenticationRequired},
    ErrorRow{io_error, G_IO_ERROR_PROXY_FAILED, kCannotConnect},
    ErrorRow{io_error, G_IO_ERROR_PROXY_AUTH_FAILED, kCannotConnect},
    ErrorRow{io_error, G_IO_ERROR_PROXY_NOT_ALLOWED, kCannotConnect},
    ErrorRow{tls_error, G_TLS_ERROR_CERTIFICATE_REQUIRED, kClientCertificateContainsErrors},
    ErrorRow{tls_error, G_TLS_ERROR_BAD_CERTIFICATE, kCertificateIsInvalid},
    ErrorRow{soup_session_error, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, kRedirectFailed},
    ErrorRow{network_error, WEBKIT_NETWORK_ERROR_CANCELLED, kOperationCanceled},
    ErrorRow{policy_error, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
             kOperationCanceled},
};

// A certificate's faults, most telling first; any other fault is an invalid certificate.
struct CertificateRow {
  GTlsCertificateFlags flag;
  int status;
};
constexpr std::array kCertificateTable{
    CertificateRow{G_TLS_CERTIFICATE_BAD_IDENTITY, kCommonNameIsIncorrect},
    CertificateRow{G_TLS_CERTIFICATE_EXPIRED, kCertificateExpired},
    CertificateRow{G_TLS_CERTIFICATE_REVOKED, kCertificateRevoked},
};

// WebKit follows at most this many redirects of one load.
constexpr int kMostRedirects = 20;

// A main document answered with this status or above failed, as it does for the Windows engine.
constexpr guint kFirstFailingHttpStatus = 400;

void show_stand_in(WebKitWebView* view, Window::Parts* parts, const std::string& failing_uri,
                   const std::string& html) {
  parts->calls_refused = true;
  parts->stand_in_commit_pending = true;
  webkit_web_view_load_alternate_html(view, html.c_str(), failing_uri.c_str(), nullptr);
}

// Gives true when the handler took the failure and showed its page.
bool report(WebKitWebView* view, Window::Parts* parts, const char* failing_uri, int status) {
  if (!parts->load_failure) return false;
  const std::string uri = failing_uri != nullptr ? failing_uri : "";
  auto page = parts->load_failure(LoadFailure{uri, status});
  if (!page) return false;
  show_stand_in(view, parts, uri, *page);
  return true;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri,
                        GError* error, gpointer data) {
  auto* parts = static_cast<Window::Parts*>(data);
  int status = web_error_status(error, std::nullopt);
  // WebKit ends a redirect loop with an error of its own that has no domain; the count of the
  // load's redirects tells it.
  if (status == kUnknown && parts->redirects_in_load >= kMostRedirects) status = kRedirectFailed;
  return report(view, parts, failing_uri, status);
}

gboolean on_tls_errors(WebKitWebView* view, const char* failing_uri, GTlsCertificate*,
                       GTlsCertificateFlags errors, gpointer data) {
  return report(view, static_cast<Window::Parts*>(data), failing_uri,
                web_error_status(nullptr, errors));
}

// WebKit commits a main document whatever its HTTP status; the Windows engine fails the
// navigation from 400 on, and so does this window.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* parts = static_cast<Window::Parts*>(data);
  if (event == WEBKIT_LOAD_STARTED) parts->redirects_in_load = 0;
  if (event == WEBKIT_LOAD_REDIRECTED) ++parts->redirects_in_load;
  if (event != WEBKIT_LOAD_COMMITTED || parts->calls_refused) return;  // the stand-in's own
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response =
      resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
  if (response == nullptr || webkit_uri_response_get_status_code(response) < kFirstFailingHttpStatus) {
    return;
  }
  report(view, parts, webkit_web_view_get_uri(view), kUnknown);
}

}  // namespace

int web_error_status(const GError* error, std::optional<GTlsCertificateFlags> tls_errors) {
  if (tls_errors) {
    for (const CertificateRow& row : kCertificateTable) {
      if ((*tls_errors & row.flag) != 0) return row.status;
    }
    return kCertificateIsInvalid;
  }
  if (error == nullptr) return kUnknown;
  for (const ErrorRow& row : kErrorTable) {
    if (error->domain == row.domain() && (row.code == kAnyCode || error->code == row.code)) {
      return row.status;
    }
  }
  return kUnknown;
}

void Window::on_load_failure(LoadFailureHandler handler) {
  if (parts_->web_view == nullptr) return;
  const bool connected = static_cast<bool>(parts_->load_failure);
  parts_->load_failure = std::move(handler);
  if (connected) return;
  // Connected with the parts as data: the window's teardown disconnects them with its own.
  g_signal_connect(parts_->web_view, "load-failed", G_CALLBACK(on_load_failed), parts_.get());
  g_signal_connect(parts_->web_view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors),
                   parts_.get());
  g_signal_connect(parts_->web_view, "load-changed", G_CALLBACK(on_load_changed), parts_.get());
}

}  // namespace quillet::shell
