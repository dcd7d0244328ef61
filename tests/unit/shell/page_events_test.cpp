// Page events between two real web views: what each listener hears of events sent to every
// page, to its own window and to another label, and listeners gone with their document.
#include "platform/shell/page_events.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/shell/native.hpp"
#include "scripts/scripts.hpp"
#include "src/dispatch/dispatcher.hpp"

namespace quillet::shell {
namespace {

using namespace std::chrono_literals;

// Each window gets this same text and takes its name from the path: "/a.html" without its first
// character and last five is "a". Listeners are registered before "ready" is sent, and each emit
// waits for the one before it, so the order of the payloads is fixed.
constexpr std::string_view kPage = R"(<!doctype html><html><head><script>
var shell = window.__KELBO_SHELL__, invoke = shell.core.invoke, ev = shell.event;
var me = location.pathname.slice(1, -5), heard = [];
function hear(tag) { return function (e) { heard.push(tag + ":" + JSON.stringify(e.payload)); }; }
if (me === "reloaded") {
  invoke("reloaded");
} else {
  Promise.all([
    ev.listen("ping", hear("own")),
    me === "b" ? ev.listen("ping", hear("at-c"), {target: "c"}) : null,
    ev.listen("done", function () { invoke("heard", {me: me, heard: heard}); }),
  ]).then(function () { return invoke("ready"); }).then(function () {
    if (me !== "a") return;
    return ev.emit("ping", {to: "all"})
      .then(function () { return ev.emitTo("b", "ping", "b"); })
      .then(function () { return ev.emitTo("c", "ping", "c"); })
      .then(function () { return ev.emitTo("a", "ping", "a"); })
      .then(function () { return invoke("emitted"); });
  });
}
</script></head><body></body></html>)";

// The application handle that event commands are dispatched with. The test declares its pointer
// before the shell's owner, so the shell is destroyed first.
class EventsApp : public AppHandle {
 public:
  explicit EventsApp(Shell& shell) : events_(make_page_events(shell)) {}
  runtime::Runtime& runtime() override { return runtime_; }
  PageEvents* page_events() override { return events_.get(); }

 private:
  std::unique_ptr<PageEvents> events_;
  runtime::Runtime runtime_{1, 1};
};

TEST(PageEvents, ReachTheListenersTheyAreAimedAtAndEndWithTheDocument) {
  AppSettings settings;
  settings.identifier = "test.quillet.events." + std::to_string(::getpid());
  settings.global_scripts = {std::string(scripts::kGlobalApiScript)};
  settings.assets = [](std::string_view) -> std::optional<std::vector<std::uint8_t>> {
    return std::vector<std::uint8_t>(kPage.begin(), kPage.end());
  };
  Shell* shell = nullptr;
  std::shared_ptr<EventsApp> app;
  std::unique_ptr<CommandCall> a_waits;  // a's "ready", answered once b is ready too
  int ready = 0;
  std::map<std::string, Json> heard;
  // Neither start value is the expected one (0 for a, 3 for b), so the checks cannot pass unless
  // the "reloaded" command has run.
  std::size_t a_after_reload = 99, b_after_reload = 0;
  settings.on_command = [&](CommandCall call) {
    // The page API's event calls go to the real dispatcher, which needs the application handle set
    // on the call first.
    if (call.name.starts_with("event.")) {
      call.app = app;
      dispatch_native_command(std::move(call));
      return;
    }
    if (call.name == "ready") {
      if (call.caller->label() == "a") {
        a_waits = std::make_unique<CommandCall>(std::move(call));
      } else {
        call.reply->ok(nullptr);
      }
      // Works in either order. If a comes first it is held at 1 and released by b at 2; if b comes
      // first it is answered at once, and a is stored just above before being released here. So a
      // emits only when both pages listen.
      if (++ready == 2) a_waits->reply->ok(nullptr);
    } else if (call.name == "emitted") {
      call.reply->ok(nullptr);
      // Sent after a's last ping has been answered, so that each page reports a complete list.
      shell->emit_event("done", "null");
    } else if (call.name == "heard") {
      const Json& args = std::get<Json>(call.args);
      heard[args["me"].get<std::string>()] = args["heard"];
      call.reply->ok(nullptr);
      // Waits for both reports, since loading a new document in a ends the one that reports for
      // it.
      if (heard.size() == 2) shell->find_window("a")->load("app://localhost/reloaded.html");
    } else if (call.name == "reloaded") {
      // The reloaded page registers no listener, so what is still counted for a would be left from
      // its old document. b was not reloaded and keeps its three: two for "ping" and one for
      // "done".
      a_after_reload = listener_count(*shell, "a");
      b_after_reload = listener_count(*shell, "b");
      call.reply->ok(nullptr);
      shell->request_exit(0);
    }
  };
  auto created = Shell::create(std::move(settings));
  ASSERT_TRUE(created) << created.error();
  shell = created->get();
  app = std::make_shared<EventsApp>(*shell);
  const guint watchdog = g_timeout_add_seconds(
      30,
      [](gpointer data) -> gboolean {
        static_cast<Shell*>(data)->request_exit(99);
        return G_SOURCE_REMOVE;
      },
      shell);
  const int code = shell->run([](Shell& s) -> std::expected<void, std::string> {
    for (const char* label : {"a", "b"}) {
      auto window = s.create_window(
          {.label = label, .address = std::string("app://localhost/") + label + ".html"});
      if (!window) return std::unexpected(window.error());
    }
    return {};
  });
  g_source_remove(watchdog);
  ASSERT_EQ(code, 0) << "the pages never finished";
  EXPECT_EQ(heard["a"], Json::parse(R"(["own:{\"to\":\"all\"}", "own:\"a\""])"));
  // b hears the broadcast through both of its listeners, then "b" through its own and "c" through
  // the one aimed at c, though no window c exists. The ping to a reaches neither.
  EXPECT_EQ(heard["b"],
            Json::parse(R"(["own:{\"to\":\"all\"}", "at-c:{\"to\":\"all\"}", "own:\"b\"",
                            "at-c:\"c\""])"));
  EXPECT_EQ(a_after_reload, 0u);
  EXPECT_EQ(b_after_reload, 3u);
}

}  // namespace
}  // namespace quillet::shell
