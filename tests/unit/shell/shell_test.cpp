// The shell on a real display with real web views: the loop and its posts, exit codes, the page
// scripts' order, the app scheme and the invoke bridge's replies.
#include "platform/shell/shell.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/resource_table.hpp"
#include "platform/shell/native.hpp"
#include "platform/shell/page_menus.hpp"
#include "scripts/scripts.hpp"

namespace quillet::shell {
namespace {

using namespace std::chrono_literals;

// Each test gets its own browsing-data folders.
std::string fresh_identifier() {
  static int counter = 0;
  return "test.quillet.shell." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

struct Harness {
  AppSettings settings;
  std::unique_ptr<Shell> shell;

  explicit Harness(AppSettings s) : settings(std::move(s)) {
    settings.identifier = fresh_identifier();
    auto created = Shell::create(settings);
    if (!created) ADD_FAILURE() << created.error();
    shell = std::move(*created);
  }
};

// Ends the test's loop with 99 after a bound, so a fault fails the test instead of hanging it.
// The source lives on the loop; remove it when the loop is done.
class Watchdog {
 public:
  explicit Watchdog(Shell& shell, guint seconds = 20)
      : id_(g_timeout_add_seconds(
            seconds,
            [](gpointer data) -> gboolean {
              static_cast<Shell*>(data)->request_exit(99);
              return G_SOURCE_REMOVE;
            },
            &shell)) {}
  ~Watchdog() { g_source_remove(id_); }

 private:
  guint id_;
};

// Runs the shell, under a watchdog, with one window "w" on the app's index page, and gives the
// exit code. `running` points at the shell first, for command handlers that end the loop.
int run_with_index_window(AppSettings settings, Shell*& running) {
  Harness h(std::move(settings));
  running = h.shell.get();
  Watchdog watchdog(*h.shell);
  return h.shell->run([](Shell& shell) -> std::expected<void, std::string> {
    auto window = shell.create_window({.label = "w", .address = "app://localhost/index.html"});
    if (!window) return std::unexpected(window.error());
    return {};
  });
}

TEST(ShellLoop, PostAndWaitRunsOnTheLoopAndExitRequestsGiveTheirCode) {
  Harness h({});
  std::atomic<bool> ran_on_loop{false};
  std::thread worker;
  const int code = h.shell->run([&](Shell& shell) -> std::expected<void, std::string> {
    worker = std::thread([&] {
      auto answer = shell.post_and_wait([&] { return shell.on_loop_thread(); });
      ran_on_loop = answer.has_value() && *answer;
      shell.request_exit(7);
    });
    return {};
  });
  worker.join();
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(ran_on_loop);

  // Once the loop has ended, posted work is dropped and a waiter is told so at once.
  std::optional<std::optional<int>> late;
  std::thread([&] { late = h.shell->post_and_wait([] { return 1; }); }).join();
  ASSERT_TRUE(late.has_value());
  EXPECT_FALSE(late->has_value());
}

TEST(ShellLoop, ClosingTheLastWindowEndsTheLoopWithZero) {
  Harness h({});
  bool second_gone = false;
  Watchdog watchdog(*h.shell);
  const int code = h.shell->run([&](Shell& shell) -> std::expected<void, std::string> {
    auto first = shell.create_window({.label = "one", .visible = false});
    auto second = shell.create_window({.label = "two", .visible = false});
    if (!first || !second) return std::unexpected("no window");
    EXPECT_FALSE(shell.create_window({.label = "one"}));  // labels are unique
    EXPECT_EQ(shell.find_window("two"), *second);
    shell.post([&shell, &second_gone] {
      shell.find_window("two")->close();
      shell.post([&shell, &second_gone] {
        second_gone = shell.find_window("two") == nullptr;
        shell.find_window("one")->close();
      });
    });
    return {};
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(second_gone);
}

// A page served at app://localhost/ that calls commands and hands its findings to "report".
constexpr std::string_view kBridgePage = R"(<!doctype html><html><head><script>
var order = (window.order || []).concat(["page"]);
var invoke = window.__KELBO_SHELL__ && window.__KELBO_SHELL__.core.invoke;
function settle(p) {
  return p.then(function (v) { return {ok: v === undefined ? "<undefined>" : v}; },
                function (e) { return {error: typeof e === "string" ? e : "<" + typeof e + ">"}; });
}
// Hands the relay a text of the page's choosing, past invoke(): what any script of the page can
// do, and the one way for it to send what JSON.stringify would never write.
function raw(text) {
  return new Promise(function (resolve) {
    addEventListener("kelbo-shell-answer", function seen(event) {
      if (event.lastEventId.slice(1) !== "777") return;
      removeEventListener("kelbo-shell-answer", seen);
      resolve(event.lastEventId.charAt(0) + "," + event.data);
    });
    dispatchEvent(new MessageEvent("kelbo-shell-call", {data: text, lastEventId: "777"}));
  });
}
function nested(depth) {
  var value = [];
  for (var i = 1; i < depth; i++) value = [value];
  return value;
}
(async function () {
  var results = {
    order: order,
    handler: typeof (window.webkit && window.webkit.messageHandlers &&
                     window.webkit.messageHandlers.kelboShell),
    // 298 levels of arguments inside the message object: within the bound; a million are not.
    deep_enough: await settle(invoke("echo", nested(298))).then(function (r) { return !!r.ok; }),
    too_deep: await raw("[".repeat(1 << 20)),
    not_a_command: await raw('{"cmd":1}'),
    echo: await settle(invoke("echo", {a: [1, "x"], b: null})),
    later: await settle(invoke("later", {})),
    failed: await settle(invoke("fail")),
    dropped: await settle(invoke("drop")),
    bytes: await settle(invoke("bytes", new Uint16Array([1, 258]))),
    // JSON.stringify writes a lone surrogate as an escape that JSON does not allow.
    unreadable: await settle(invoke("echo", "\ud800")),
  };
  invoke("report", results);
})();
</script></head><body></body></html>)";

TEST(InvokeBridge, EveryCallSettlesOnceWithItsAnswerInTheOrderOfThePageScripts) {
  AppSettings settings;
  settings.global_scripts = {std::string(scripts::kGlobalApiScript),
                             "window.order = (window.order || []).concat(['global:' + "
                             "typeof window.__KELBO_SHELL__]);"};
  std::vector<std::string> asked;
  settings.assets = [&asked](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    asked.emplace_back(path);
    if (path == "/index.html") return bytes_of(kBridgePage);
    return std::nullopt;
  };
  Json report;
  std::atomic<bool> reported{false};
  std::string caller_url;
  std::string caller_label;
  std::vector<std::uint8_t> bytes;
  std::vector<std::thread> workers;
  settings.on_command = [&](CommandCall call) {
    if (call.name == "echo") {
      call.reply->ok(std::get<Json>(call.args));
    } else if (call.name == "later") {
      // Answered from another thread.
      workers.emplace_back([call = std::move(call)]() mutable {
        std::this_thread::sleep_for(50ms);
        call.reply->ok("from a worker");
      });
    } else if (call.name == "fail") {
      call.reply->error("it failed");
    } else if (call.name == "drop") {
      // Destroyed unanswered.
    } else if (call.name == "bytes") {
      bytes = std::get<BytesPayload>(call.args).bytes;
      call.reply->ok(nullptr);
    } else if (call.name == "report") {
      report = std::get<Json>(call.args);
      caller_url = call.caller_document_url;
      caller_label = call.caller->label();
      call.reply->ok(true);
      reported = true;
    }
  };
  Harness h(std::move(settings));
  std::thread poller;
  const int code = h.shell->run([&](Shell& shell) -> std::expected<void, std::string> {
    auto window = shell.create_window({
        .label = "w1",
        .address = "app://localhost/index.html",
        .init_scripts = {"window.order = (window.order || []).concat(['creator']);"},
    });
    if (!window) return std::unexpected(window.error());
    // Polls for the report instead of wiring an exit into the handler under test.
    poller = std::thread([&shell, &reported] {
      for (int i = 0; i < 200 && !reported; ++i) std::this_thread::sleep_for(50ms);
      shell.request_exit(reported ? 0 : 98);
    });
    return {};
  });
  poller.join();
  for (auto& worker : workers) worker.join();
  ASSERT_EQ(code, 0) << "the page never reported";
  EXPECT_EQ(report["order"], Json::parse(R"(["global:object", "creator", "page"])"));
  // The handler lives in the shell's own script world: the page cannot post to it.
  EXPECT_EQ(report["handler"], "undefined");
  EXPECT_EQ(report["deep_enough"], true);
  EXPECT_EQ(report["too_deep"], "e,invalid command message");
  EXPECT_EQ(report["not_a_command"], "e,invalid command message");
  EXPECT_EQ(report["echo"], Json::parse(R"({"ok": {"a": [1, "x"], "b": null}})"));
  EXPECT_EQ(report["later"], Json::parse(R"({"ok": "from a worker"})"));
  EXPECT_EQ(report["failed"], Json::parse(R"({"error": "it failed"})"));
  EXPECT_EQ(report["dropped"], Json::parse(R"({"error": "Command drop not answered"})"));
  EXPECT_EQ(report["bytes"], Json::parse(R"({"ok": null})"));
  EXPECT_EQ(report["unreadable"], Json::parse(R"({"error": "invalid command message"})"));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 0, 2, 1}));  // little-endian 1 and 258
  EXPECT_EQ(caller_url, "app://localhost/index.html");
  EXPECT_EQ(caller_label, "w1");
  EXPECT_EQ(asked.front(), "/index.html");
}

// A listener that takes connections and never answers: a load from it stays provisional.
class SilentServer {
 public:
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listener: " << std::strerror(errno);
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/next"; }

 private:
  int fd_;
  int port_ = 0;
};

constexpr std::string_view kNavigatingPage = R"(<!doctype html><html><head><script>
var invoke = window.__KELBO_SHELL__.core.invoke;
invoke("navigate").then(function () { return invoke("who"); });
</script></head><body></body></html>)";

// While a new load is only provisional the old document still runs and can still call; it is
// judged by its own committed address, not by the address being loaded.
TEST(InvokeBridge, ACallDuringAProvisionalLoadCarriesTheLiveDocumentsAddress) {
  for (const bool page_navigates : {false, true}) {
    SCOPED_TRACE(page_navigates ? "the page navigates" : "the shell loads");
    SilentServer server;
    AppSettings settings;
    settings.global_scripts = {std::string(scripts::kGlobalApiScript)};
    const std::string page_source =
        page_navigates ? "<!doctype html><script>var invoke = window.__KELBO_SHELL__.core.invoke;"
                         "location.href = '" +
                             server.address() +
                             "';"
                             "setTimeout(function () { invoke('who'); }, 300);</script>"
                       : std::string(kNavigatingPage);
    settings.assets = [&page_source](std::string_view) { return bytes_of(page_source); };
    Shell* running = nullptr;
    std::string document_url;
    std::string loading_uri;
    settings.on_command = [&](CommandCall call) {
      auto window = running->find_window("w");
      if (call.name == "navigate") {
        window->load(server.address());
        // Answered once the new load has started, so the next call comes from the old document
        // while the load is provisional.
        g_timeout_add(
            300,
            [](gpointer data) -> gboolean {
              std::unique_ptr<CommandCall> held(static_cast<CommandCall*>(data));
              held->reply->ok(nullptr);
              return G_SOURCE_REMOVE;
            },
            new CommandCall(std::move(call)));
      } else if (call.name == "who") {
        document_url = call.caller_document_url;
        loading_uri = webkit_web_view_get_uri(native_web_view(*window));
        call.reply->ok(nullptr);
        running->request_exit(0);
      }
    };
    ASSERT_EQ(run_with_index_window(std::move(settings), running), 0);
    // What the web view reports meanwhile, at least for a load the shell starts.
    if (!page_navigates) {
      EXPECT_EQ(loading_uri, server.address());
    }
    EXPECT_EQ(document_url, "app://localhost/index.html");
  }
}

// A same-document navigation changes the live document's address without a load.
TEST(InvokeBridge, AHistoryChangeOfTheLiveDocumentIsItsNewAddress) {
  AppSettings settings;
  settings.global_scripts = {std::string(scripts::kGlobalApiScript)};
  settings.assets = [](std::string_view) {
    return bytes_of(
        "<!doctype html><script>addEventListener('load', function () {"
        "setTimeout(function () { history.pushState({}, '', '/moved?x=1#f');"
        "window.__KELBO_SHELL__.core.invoke('who'); }, 50); });</script>");
  };
  std::string document_url;
  Shell* running = nullptr;
  settings.on_command = [&](CommandCall call) {
    document_url = call.caller_document_url;
    call.reply->ok(nullptr);
    running->request_exit(0);
  };
  ASSERT_EQ(run_with_index_window(std::move(settings), running), 0);
  EXPECT_EQ(document_url, "app://localhost/moved?x=1#f");
}

// A call is judged by the address its document had when it sent it. When the window has since
// committed a document of another origin, the sender is gone: it is judged as no document at
// all. Within the origin the sender's own address stands, not whatever has been committed.
TEST(InvokeBridge, ACallIsJudgedByItsSendersOwnAddressAndNeverAsASuccessor) {
  AppSettings settings;
  settings.global_scripts = {std::string(scripts::kGlobalApiScript)};
  settings.assets = [](std::string_view) {
    return bytes_of(
        "<!doctype html><script>var invoke = window.__KELBO_SHELL__.core.invoke;"
        "invoke('commit', 'app://localhost/other')"
        ".then(function () { return invoke('who'); })"
        ".then(function () { return invoke('commit', 'https://quillet.kelbo.example/'); })"
        ".then(function () { return invoke('who'); })"
        ".then(function () { return invoke('done'); });</script>");
  };
  Shell* running = nullptr;
  std::vector<std::string> judged;
  settings.on_command = [&](CommandCall call) {
    if (call.name == "commit") {
      // As if the window had committed a successor while the page's next call was in flight.
      running->find_window("w")->parts().committed_url =
          std::get<Json>(call.args).get<std::string>();
    } else if (call.name == "who") {
      judged.push_back(call.caller_document_url);
    } else if (call.name == "done") {
      running->request_exit(0);
    }
    call.reply->ok(nullptr);
  };
  ASSERT_EQ(run_with_index_window(std::move(settings), running), 0);
  EXPECT_EQ(judged, (std::vector<std::string>{"app://localhost/index.html", ""}));
}

// Messages without this run's key reach the handler only from the shell's own world; still,
// each is dropped unanswered with a line that is rate-limited and cannot be forged by a label.
TEST(InvokeBridge, DroppedMessagesGetARateLimitedLineWithTheLabelEscaped) {
  AppSettings settings;
  settings.assets = [](std::string_view) { return bytes_of("<!doctype html><p>page</p>"); };
  Shell* running = nullptr;
  std::string done_from;
  settings.on_command = [&](CommandCall call) {
    done_from = call.name;
    call.reply->ok(nullptr);
    running->request_exit(0);
  };
  Harness h(std::move(settings));
  running = h.shell.get();
  Watchdog watchdog(*h.shell);
  // 40 messages at once, one more after the limit's window has passed, then a keyed one that
  // ends the run: messages are handled in order, so every drop has been logged by then.
  const std::string flood =
      "(function () { var h = window.webkit.messageHandlers.kelboShell;"
      "for (var i = 0; i < 40; i++) h.postMessage('{\"cmd\":\"x\"}');"
      "h.postMessage(42);"
      "setTimeout(function () { h.postMessage('" +
      std::string(32, '0') +
      "\\n');"
      "h.postMessage('" +
      h.shell->invocation_key() +
      "\\n' + location.href + "
      "'\\n{\"cmd\":\"done\"}'); }, 1500); })();";
  ::testing::internal::CaptureStderr();
  const int code = h.shell->run([&](Shell& shell) -> std::expected<void, std::string> {
    auto window = shell.create_window({.label = "w\x1b\n[kelbo-shell] forged", .visible = false});
    if (!window) return std::unexpected(window.error());
    WebKitUserScript* script = webkit_user_script_new_for_world(
        flood.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script((*window)->parts().content.get(), script);
    webkit_user_script_unref(script);
    (*window)->load("app://localhost/");
    return {};
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(code, 0);
  EXPECT_EQ(done_from, "done");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    if (err.compare(at, 14, "[kelbo-shell] ") == 0) lines.push_back(err.substr(at, end - at));
  }
  const std::string line =
      "[kelbo-shell] dropped a command message without this run's invocation key (window "
      "`w\\x1b\\x0a[kelbo-shell] forged`)";
  ASSERT_EQ(lines.size(), 4u) << err;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i], line);
  // 38 left out: the rest of the 40 and the message that was no text.
  EXPECT_EQ(lines[3], line + "; 38 more dropped before it were not logged");
  EXPECT_EQ(err.find(h.shell->invocation_key()), std::string::npos);
}

// Every address of the app scheme that is a local page is served, and no other: a user name, a
// port or another host is refused, so its error page never passes for a local page either.
TEST(AppScheme, ServesExactlyTheLocalOrigin) {
  struct Case {
    const char* address;
    const char* outcome;
  };
  static constexpr Case kCases[] = {
      {"app://localhost", "served"},         {"app://localhost/", "served"},
      {"app://localhost/a/b?q#f", "served"}, {"app://elsewhere/index.html", "refused"},
      {"app://x@localhost/", "refused"},     {"app://:pw@localhost/", "refused"},
      {"app://localhost:8080/", "refused"},
  };
  AppSettings settings;
  settings.assets = [](std::string_view) { return bytes_of("<!doctype html><p>page</p>"); };
  Harness h(std::move(settings));
  Watchdog watchdog(*h.shell);
  // One window a case; the first of its load's commit or failure is the outcome (a refused load
  // fails before anything commits; the error page that follows commits afterwards).
  struct Outcomes {
    Shell* shell;
    std::map<std::string, std::string> by_address{};
    void note(const char* address, const char* outcome) {
      if (by_address.emplace(address, outcome).second && by_address.size() == std::size(kCases)) {
        shell->request_exit(0);
      }
    }
  } outcomes{.shell = h.shell.get()};
  struct Watch {
    Outcomes* outcomes;
    const char* address;
  };
  std::vector<std::unique_ptr<Watch>> watches;
  const int code = h.shell->run([&](Shell& shell) -> std::expected<void, std::string> {
    for (const Case& c : kCases) {
      auto window =
          shell.create_window({.label = "w" + std::to_string(watches.size()), .visible = false});
      if (!window) return std::unexpected(window.error());
      watches.push_back(std::make_unique<Watch>(&outcomes, c.address));
      WebKitWebView* view = native_web_view(**window);
      g_signal_connect(view, "load-failed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*,
                                      gpointer data) -> gboolean {
                         auto* watch = static_cast<Watch*>(data);
                         watch->outcomes->note(watch->address, "refused");
                         return FALSE;
                       }),
                       watches.back().get());
      g_signal_connect(view, "load-changed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* watch = static_cast<Watch*>(data);
                         if (event == WEBKIT_LOAD_COMMITTED)
                           watch->outcomes->note(watch->address, "served");
                       }),
                       watches.back().get());
      (*window)->load(c.address);
    }
    return {};
  });
  ASSERT_EQ(code, 0);
  for (const Case& c : kCases) EXPECT_EQ(outcomes.by_address[c.address], c.outcome) << c.address;
}

// The texts a GTK menu shell shows, one per item, as a person reads them.
std::vector<std::string> shown_texts(GtkWidget* shell) {
  std::vector<std::string> texts;
  GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = items; at != nullptr; at = at->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
    texts.push_back(child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "");
  }
  g_list_free(items);
  return texts;
}

// The menu bar the page menus put above the web view of `window`, or nullptr.
GtkWidget* menu_bar_of(GtkWindow* window) {
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  if (box == nullptr || !GTK_IS_BOX(box)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* bar = nullptr;
  for (GList* at = children; at != nullptr; at = at->next) {
    if (GTK_IS_MENU_BAR(at->data)) bar = GTK_WIDGET(at->data);
  }
  g_list_free(children);
  return bar;
}

TEST(PageMenus, ABarShowsTextAsWrittenFollowsRemovalsAndTellsOnlyTheOwningPage) {
  struct Sent {
    std::string event, payload, target;
  };
  std::vector<Sent> sent;
  std::vector<std::string> first, after_removal;
  bool bar_gone_with_release = false;
  // Both outlive the shell, whose windows' ends the menus hear of.
  std::unique_ptr<PageMenus> menus;
  ResourceTable table;
  Harness h({});
  Watchdog watchdog(*h.shell);
  const int code = h.shell->run([&](Shell& shell) -> std::expected<void, std::string> {
    auto window = shell.create_window({.label = "w", .visible = false});
    if (!window) return std::unexpected(window.error());
    menus = make_page_menus(
        shell, [&](std::string_view event, std::string_view payload, std::string_view target) {
          sent.push_back({std::string(event), std::string(payload), std::string(target)});
        });
    MenuModel& model = menus->model();
    const auto make = [&](MenuItemSpec spec) {
      return make_menu_node(model, table, "w", std::move(spec)).value_or(0);
    };
    const MenuRid bar = make({.kind = MenuKind::kMenu});
    const MenuRid open = make({.id = "open", .text = "<b>Open</b> _now &amp;"});
    const MenuRid gone = make({.id = "gone", .text = "Gone"});
    const MenuRid quit = make({.kind = MenuKind::kPredefined, .predefined = PredefinedItem::kQuit});
    const MenuRid items[] = {open, gone, quit};
    EXPECT_TRUE(model.insert("w", bar, MenuModel::kEnd, items));
    EXPECT_TRUE(model.set_window_menu("w", "w", bar));
    menus->refresh();
    GtkWindow* toplevel = native_window(**window);
    if (GtkWidget* shown = menu_bar_of(toplevel)) first = shown_texts(shown);

    EXPECT_TRUE(model.remove("w", bar, gone));
    menus->refresh();
    GtkWidget* shown = menu_bar_of(toplevel);
    if (shown == nullptr) return std::unexpected("no menu bar");
    after_removal = shown_texts(shown);

    GList* children = gtk_container_get_children(GTK_CONTAINER(shown));
    gtk_menu_item_activate(GTK_MENU_ITEM(children->data));
    g_list_free(children);

    // Releasing the menu (as the page's end does) takes the bar away at the loop's next turn.
    table.release("w", bar);
    shell.post([&, toplevel] {
      bar_gone_with_release = menu_bar_of(toplevel) == nullptr;
      shell.request_exit(5);
    });
    return {};
  });
  EXPECT_EQ(code, 5);
  // No markup, no mnemonic: the page's text exactly.
  EXPECT_EQ(first, (std::vector<std::string>{"<b>Open</b> _now &amp;", "Gone", "Quit"}));
  EXPECT_EQ(after_removal, (std::vector<std::string>{"<b>Open</b> _now &amp;", "Quit"}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, kMenuActivateEvent);
  EXPECT_EQ(sent[0].payload, R"({"id":"open"})");
  EXPECT_EQ(sent[0].target, "w");
  EXPECT_TRUE(bar_gone_with_release);
}

}  // namespace
}  // namespace quillet::shell

// The shell needs a display and a session bus: without them this binary runs itself again under
// dbus-run-session and xvfb-run (listing the tests needs neither).
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!listing && std::getenv("DISPLAY") == nullptr &&
      std::getenv("QUILLET_SHELL_TEST_REEXEC") == nullptr) {
    ::setenv("QUILLET_SHELL_TEST_REEXEC", "1", 1);
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                            const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::perror("dbus-run-session");
    return 2;
  }
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  // The tests' browsing data goes to a folder of this run, not to the user's own XDG folders.
  std::string scratch = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return failed;
}
