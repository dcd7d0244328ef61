// The offline fallback in a real web view: real failed loads show the offline page with the
// engine's status, its document is no caller until the next commit, and the status table.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "manifest/app_context.hpp"
#include "platform/shell/native.hpp"
#include "scripts/scripts.hpp"
#include "src/dispatch/route.hpp"
#include "src/offline_fallback.hpp"

namespace quillet::shell {
namespace {

// The process id keeps runs at the same time apart and the counter keeps calls within one run
// apart: four runs in one process end in .1, .2, .3 and .4, so no shell meets an identifier that
// an earlier one used.
std::string fresh_identifier() {
  static int counter = 0;
  return "test.quillet.offline." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Answers every connection on a loopback port with one canned HTTP response; `port` 0 until
// started. With no response it takes nothing: the port is closed.
class CannedServer {
 public:
  // The address leaves the port at 0, so bind picks a free one and getsockname must read it back
  // before address() can name it. An empty response takes the same path and closes the socket only
  // once the number is known.
  explicit CannedServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no port";
    }
    port_ = ntohs(address.sin_port);
    if (response_.empty()) {
      ::close(fd_);  // a port nobody listens on: the connection is refused
      fd_ = -1;
      return;
    }
    ::listen(fd_, 8);
    // The thread serves one client at a time and reads the request only to take it off the socket,
    // since the answer is the same for each path. It shares response_ and fd_ without a lock, so
    // neither may change while it runs.
    thread_ = std::thread([this] {
      while (true) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        (void)::recv(client, buffer, sizeof buffer, 0);
        (void)::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  // The shutdown makes the blocked accept return an error, which is the thread's only way out of
  // its loop. The join has to come after it, or it would wait forever. For a closed port fd_ is -1
  // and no thread was started, so both steps are skipped.
  ~CannedServer() {
    if (fd_ >= 0) {
      ::shutdown(fd_, SHUT_RDWR);
      ::close(fd_);
    }
    if (thread_.joinable()) thread_.join();
  }
  std::string address(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Reads the live document of `view` once the offline page is there; the page also calls
// kelbo_app_ready from it.
constexpr char kReadOfflinePage[] = R"(
const small = document.querySelector("small");
if (!small || typeof U === "undefined") return "";
const ready = await window.__KELBO_SHELL__.core.invoke("kelbo_app_ready").then(
    function () { return "answered"; }, function (e) { return String(e); });
return JSON.stringify({title: document.title, heading: document.querySelector("h1").textContent,
                       line: small.textContent, retry: U, ready: ready});
)";

// Filled from two directions: on_read sets `page` from the offline page's JSON, and the
// test_report command sets `after_commit`. A run that stops early leaves `page` null, which the
// test's is_object check catches.
struct Seen {
  nlohmann::json page;
  std::string after_commit;
};

// Declared ahead because the two functions call each other: on_read starts another read through
// this one, which names on_read as its callback.
void read_when_shown(WebKitWebView* view, Seen* seen, Shell* shell);

// One step of a polling loop. The script gives an empty text while the offline page is not there
// yet, and a failed call gives no value at all; both leave `text` empty and lead to another try.
// Nothing here counts the tries: run_offline's watchdog ends them.
void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  std::string text;
  if (value != nullptr) {
    GCharPtr raw(jsc_value_to_string(value));
    text = raw.get();
    g_object_unref(value);
  }
  if (error != nullptr) g_error_free(error);
  auto* shell = static_cast<Shell*>(g_object_get_data(G_OBJECT(view), "test-shell"));
  if (text.empty() || text == "undefined") {
    // A GLib callback is a plain function pointer, so the lambda can capture nothing. It gets the
    // view alone and finds the other two pointers in the data that run_offline attached to it.
    g_timeout_add(
        100,
        [](gpointer d) -> gboolean {
          auto* v = WEBKIT_WEB_VIEW(d);
          read_when_shown(v, static_cast<Seen*>(g_object_get_data(G_OBJECT(v), "test-seen")),
                          static_cast<Shell*>(g_object_get_data(G_OBJECT(v), "test-shell")));
          return G_SOURCE_REMOVE;
        },
        view);
    return;
  }
  // With exceptions off, malformed text becomes a discarded value, which is no object and fails
  // the test's assertion, rather than an exception thrown through GLib's C frames.
  seen->page = nlohmann::json::parse(text, nullptr, false);
  // The next real commit ends the mark: a local page of the main window is admitted again.
  shell->find_window("main")->load("app://localhost/after.html");
}

// The script runs as the body of an async function, which is why it can use await and return. The
// null world name selects the page's own script world, where U and the shell API are visible.
void read_when_shown(WebKitWebView* view, Seen* seen, Shell*) {
  webkit_web_view_call_async_javascript_function(view, kReadOfflinePage, -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_read, seen);
}

// Success and refusal both become a string, so the report is sent either way and `ready` holds the
// refusal's text when there is one.
constexpr char kAfterPage[] = R"(<!doctype html><script>
var invoke = window.__KELBO_SHELL__.core.invoke;
invoke("kelbo_app_ready").then(function () { return "answered"; }, String).then(function (r) {
  invoke("test_report", {ready: r});
});
</script>)";

// Runs the main window on `address` with the offline fallback, reads the offline page and what
// a page after it gets, or fails within a bound.
Seen run_offline(const std::string& address, OfflinePageState state) {
  auto context = std::make_shared<manifest::AppContext>(
      manifest::build_app_context(manifest::embedded_assets()));
  Seen seen;
  // The command handler captures this by reference before a shell exists. It is set after create
  // and before run, so it is valid by the time a page can call.
  Shell* running = nullptr;
  AppSettings settings;
  settings.identifier = fresh_identifier();
  settings.global_scripts = {std::string(scripts::kGlobalApiScript)};
  settings.assets = [](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    if (path.find("after.html") == std::string_view::npos) return std::nullopt;
    return std::vector<std::uint8_t>(std::begin(kAfterPage), std::end(kAfterPage) - 1);
  };
  // test_report is the test's own command and ends the loop with 0. The rest take the
  // application's real route, so a refusal of kelbo_app_ready seen after the commit comes from
  // there.
  settings.on_command = [&](CommandCall call) {
    if (call.name == "test_report") {
      seen.after_commit = std::get<Json>(call.args).value("ready", "");
      call.reply->ok(nullptr);
      running->request_exit(0);
      return;
    }
    route_page_command(*context, std::move(call));
  };
  auto created = Shell::create(std::move(settings));
  if (!created) {
    ADD_FAILURE() << created.error();
    return seen;
  }
  running = created->get();
  // `id` tells whether the timeout source still exists. The callback zeroes it because returning
  // G_SOURCE_REMOVE destroys the source, and removing it a second time after the loop would make
  // GLib complain.
  struct Watchdog {
    Shell* shell;
    guint id = 0;
  } watchdog{running};
  watchdog.id = g_timeout_add_seconds(
      30,
      [](gpointer data) -> gboolean {
        auto* dog = static_cast<Watchdog*>(data);
        dog->id = 0;
        dog->shell->request_exit(99);
        return G_SOURCE_REMOVE;
      },
      &watchdog);
  const int code = running->run([&](Shell& shell) -> std::expected<void, std::string> {
    auto window = shell.create_window({.label = "main", .address = address, .visible = true});
    if (!window) return std::unexpected(window.error());
    install_offline_fallback(**window, state);
    WebKitWebView* view = native_web_view(**window);
    // Both pointers must be attached before the first read, since on_read looks them up on the
    // view. They are borrowed: `seen` is a local of run_offline and stays alive until the loop has
    // returned.
    g_object_set_data(G_OBJECT(view), "test-shell", &shell);
    g_object_set_data(G_OBJECT(view), "test-seen", &seen);
    read_when_shown(view, &seen, &shell);
    return {};
  });
  if (watchdog.id != 0) g_source_remove(watchdog.id);
  EXPECT_EQ(code, 0) << "the loop ended by its watchdog";
  return seen;
}

TEST(OfflineFallback, RealFailuresShowThePageWithTheirStatusAndItsDocumentCallsNothing) {
  const CannedServer closed("");
  // Each request is redirected to /again, including the one for /again itself, so the load never
  // reaches a document and the engine gives up.
  const CannedServer loop(
      "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  const CannedServer failing(
      "HTTP/1.1 503 Unavailable\r\nContent-Type: text/html\r\nContent-Length: 4\r\n"
      "Connection: close\r\n\r\ndown");
  // The title and address carry markup, an ampersand, quotes, a backslash and a `<`, characters
  // that would change the page's HTML or script if they were inserted unescaped.
  const OfflinePageState state{"T <&> \"q\"", "https://quillet.kelbo.example/app?a=1&b=\"\\<"};
  const struct {
    std::string address;
    std::string line;
  } cases[] = {
      {closed.address(), "کدِ خطا · error 12"},
      {loop.address("/again"), "کدِ خطا · error 15"},
      {failing.address(), "کدِ خطا · error 0"},
      // Without the mark this document would be a local page, and admitted.
      {"app://localhost/missing.html", "کدِ خطا · error 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const Seen seen = run_offline(c.address, state);
    // This has to be an assertion that stops the test: value() throws on JSON that is not an
    // object.
    ASSERT_TRUE(seen.page.is_object()) << seen.page.dump();
    EXPECT_EQ(seen.page.value("line", ""), c.line);
    // Shown literally, retried exactly.
    EXPECT_EQ(seen.page.value("title", ""), state.title);
    EXPECT_EQ(seen.page.value("heading", ""), state.title);
    EXPECT_EQ(seen.page.value("retry", ""), state.retry_address);
    // The stand-in commits the failing address, yet no command of it is admitted.
    EXPECT_EQ(seen.page.value("ready", ""), "Command kelbo_app_ready not allowed by ACL");
    // Admitted again after the next commit; refused then by the command itself.
    EXPECT_EQ(seen.after_commit, "ready: not the application's own page");
  }
}

// The caller owns the new error; the test hands it to a GErrorPtr.
GError* error_of(GQuark domain, int code) { return g_error_new_literal(domain, code, "x"); }

TEST(OfflineFallback, EngineErrorsMapToTheWindowsStatusNumbers) {
  const struct {
    GQuark domain;
    int code;
    int status;
  } errors[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, 12},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, 13},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, 13},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, 13},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, 7},
      // GIO's own cancellation ends a TLS handshake with a plain-text port: a failure.
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, 7},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, 6},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, 6},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, 10},
      {G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, 11},
      {G_IO_ERROR, G_IO_ERROR_PROXY_NEED_AUTH, 18},
      {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, 12},
      {G_IO_ERROR, G_IO_ERROR_PROXY_AUTH_FAILED, 12},
      {G_IO_ERROR, G_IO_ERROR_PROXY_NOT_ALLOWED, 12},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, 0},
      {G_IO_ERROR, G_IO_ERROR_FAILED, 0},
      {G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED, 3},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, 5},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, 0},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, 14},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, 14},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, 0},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, 0},
  };
  for (const auto& e : errors) {
    GErrorPtr error(error_of(e.domain, e.code));
    SCOPED_TRACE(std::string(g_quark_to_string(e.domain)) + " " + std::to_string(e.code));
    // nullopt stands for no certificate flags, so the status comes from the error's domain and
    // code alone.
    EXPECT_EQ(web_error_status(error.get(), std::nullopt), e.status);
  }
  // Combined flags pin down which one wins: a bad identity beats an expired date and gives 1, and
  // an expired date beats an unknown issuer and gives 2.
  const struct {
    unsigned flags;
    int status;
  } certificates[] = {
      {G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_EXPIRED, 1},
      {G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_UNKNOWN_CA, 2},
      {G_TLS_CERTIFICATE_REVOKED, 4},
      {G_TLS_CERTIFICATE_UNKNOWN_CA, 5},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_INSECURE, 5},
  };
  for (const auto& c : certificates) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(web_error_status(nullptr, static_cast<GTlsCertificateFlags>(c.flags)), c.status);
  }
}

}  // namespace
}  // namespace quillet::shell
