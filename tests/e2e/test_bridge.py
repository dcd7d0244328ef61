"""The page bridge as a hostile frame and a navigating page meet it: only the top-level document
of a window reaches the shell, judged by its own address when it sent the call; a frame of
another origin can neither stall the shell nor get an answer, whatever the top page hands it."""

from __future__ import annotations

import json
import time

from conftest import PANEL_HOST, SETTLE
from quillet_app import unique_colours

FRAME_HOST = "evil.example"


def page(script: str, body: str = "", head: str = "") -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE + head +
            "<script>" + script + "</script></head><body>" + body + "</body></html>")


def panel_with_frame(script: str) -> str:
    return page(script, body=f"<iframe src='https://{FRAME_HOST}/frame'></iframe>")


# What a frame of another origin can try with a text of its choosing: every message handler it
# can see, and the top window by message and by event. Gives what each way answered.
FRAME_ROUTES = """
<script>
function everyRoute(text) {
  var tried = {};
  var handlers = (window.webkit && window.webkit.messageHandlers) || {};
  var waits = [];
  ["kelboShell", "kelbo", "shell", "invoke"].forEach(function (name) {
    var handler = handlers[name];
    tried["handler:" + name] = typeof handler;
    if (handler) waits.push(settle(handler.postMessage(text)).then(function (r) {
      tried["answer:" + name] = r;
    }));
  });
  try { parent.postMessage(text, "*"); tried.post = "sent"; }
  catch (e) { tried.post = e.name; }
  try {
    parent.dispatchEvent(new MessageEvent("kelbo-shell-call", {data: text, lastEventId: "1"}));
    tried.event = "dispatched";
  } catch (e) { tried.event = e.name; }
  try { tried.top_api = typeof top.__KELBO_SHELL__; } catch (e) { tried.top_api = e.name; }
  return Promise.all(waits).then(function () { return tried; });
}
</script>
"""


def test_a_flood_from_a_cross_origin_frame_does_not_hold_up_the_panel(panel, run_app):
    # The panel calls every 50 ms from before the frame starts until after it has sent 100 MB of
    # "[" three times over every way it has; each of the panel's calls must be answered within
    # 250 ms.
    panel.page("/app/quillet", panel_with_frame("""
      var invoke = window.__KELBO_SHELL__.core.invoke;
      var times = [], answers = [], timer = null;
      function call() {
        var started = performance.now();
        answers.push(invoke("kelbo_app_ready").then(function (v) {
          times.push(performance.now() - started);
          return v;
        }, function (e) { times.push(performance.now() - started); return e; }));
      }
      addEventListener("message", function (event) {
        if (event.data === "flooding" && timer === null) {
          timer = setInterval(call, 50);
        } else if (event.data === "flooded") {
          setTimeout(function () {
            clearInterval(timer);
            Promise.all(answers).then(function (all) {
              report("panel", {max_ms: Math.max.apply(null, times), calls: times.length,
                               answers: all.filter(function (a) { return a !== null; })});
            });
          }, 300);
        }
      });
    """))
    panel.page("/frame", page("""
      (async function () {
        parent.postMessage("flooding", "*");
        await new Promise(function (r) { setTimeout(r, 300); });
        var flood = "[".repeat(100 * 1024 * 1024);
        var rounds = [];
        for (var i = 0; i < 3; i++) {
          rounds.push(await everyRoute(flood));
          await new Promise(function (r) { setTimeout(r, 300); });
        }
        parent.postMessage("flooded", "*");
        report("frame", rounds[0]);
      })();
    """, head=FRAME_ROUTES), host=FRAME_HOST)
    app = run_app()
    got = panel.wait_report("panel", timeout=60)
    assert got["max_ms"] < 250, got
    assert got["calls"] >= 20 and got["answers"] == [], got
    frame = panel.wait_report("frame", timeout=60)
    assert frame["handler:kelboShell"] == "undefined"
    assert frame["event"] == "SecurityError"
    app._check_alive()


def test_a_cross_origin_frame_handed_what_the_page_has_gets_no_answer(panel, run_app):
    # The top page hands its frame everything it can: the page API's functions as far as they
    # can be sent (their source), every text it can read of itself. The frame sends each, alone
    # and as every message form the page API has used, by every way it has. A call that got
    # through would start a second program on /leaked.
    leak = json.dumps({"cmd": "kelbo_open_app_window",
                       "args": {"url": f"https://{PANEL_HOST}/leaked"}})
    panel.page("/app/quillet", panel_with_frame("""
      var shell = window.__KELBO_SHELL__;
      var given = {
        invoke: String(shell.core.invoke),
        keys: Object.getOwnPropertyNames(window).filter(function (n) { return /kelbo|shell/i.test(n); }),
        html: document.documentElement.outerHTML,
        cookie: document.cookie,
        storage: JSON.stringify(Object.assign({}, localStorage, sessionStorage)),
      };
      addEventListener("message", function (event) {
        if (event.data !== "ready") return;
        try { event.source.__KELBO_SHELL__ = shell; given.object = "set"; }
        catch (e) { given.object = e.name; }
        try { event.source.postMessage(shell.core.invoke, "*"); given.function = "sent"; }
        catch (e) { given.function = e.name; }
        event.source.postMessage(given, "*");
      });
      settle(shell.core.invoke("kelbo_app_ready")).then(function (r) { report("top", r); });
    """))
    panel.page("/frame", page("""
      parent.postMessage("ready", "*");
      addEventListener("message", async function (event) {
        var given = event.data;
        var tokens = [given.invoke, given.html, given.cookie, given.storage].concat(given.keys)
          .concat((given.html.match(/[0-9a-f]{32}/g) || []));
        var leak = %(leak)s;
        var texts = [JSON.stringify(leak)];
        tokens.forEach(function (token) {
          texts.push(token);
          texts.push(JSON.stringify(Object.assign({key: token}, leak)));
          texts.push(token + "\\n" + location.href + "\\n" + JSON.stringify(leak));
          texts.push("1," + JSON.stringify(leak));
        });
        var tried = [];
        for (var i = 0; i < texts.length; i++) tried.push(await everyRoute(texts[i]));
        report("frame", {given: {object: given.object, function: given.function}, tried: tried,
                         own_api: typeof window.__KELBO_SHELL__});
      });
    """ % {"leak": leak}, head=FRAME_ROUTES), host=FRAME_HOST)
    app = run_app()
    assert panel.wait_report("top") == {"ok": True, "value": None}
    got = panel.wait_report("frame", timeout=30)
    assert got["own_api"] == "undefined"
    assert got["given"] == {"object": "SecurityError", "function": "DataCloneError"}
    for tried in got["tried"]:
        answers = {k: v for k, v in tried.items() if k.startswith("answer:")}
        assert answers == {}, tried
        assert all(v == "undefined" for k, v in tried.items() if k.startswith("handler:")), tried
        assert tried["event"] == "SecurityError" and tried["top_api"] == "SecurityError", tried
    time.sleep(2)
    assert panel.requests_for("/leaked") == []
    # Nothing reached the handler, so nothing was dropped there either.
    assert "dropped a command message" not in app.stderr()


def test_a_call_in_flight_from_a_page_that_leaves_is_not_judged_as_the_next_page(panel, run_app):
    # A page on the maker's bare domain, which may call nothing, calls as it is replaced by the
    # panel page, which may: were the call judged as the panel page, a second program would
    # start on /inflight. (The web engine hands the shell an old page's last calls before the
    # new page's commit; the shell's own tests hold the case where the commit comes first.)
    panel.page("/app/quillet", page('location.href = "https://kelbo.example/leaving";'))
    panel.page("/leaving", page("""
      var invoke = window.__KELBO_SHELL__.core.invoke;
      var open = function (event) {
        report("left-" + event.type, location.href);
        invoke("kelbo_open_app_window", {url: "https://quillet.kelbo.example/inflight"});
      };
      addEventListener("pagehide", open);
      addEventListener("unload", open);
      addEventListener("load", function () {
        setTimeout(function () { location.href = "https://quillet.kelbo.example/arrived"; }, 200);
      });
    """), host="kelbo.example")
    panel.page("/arrived", page("""
      window.__KELBO_SHELL__.core.invoke("kelbo_app_ready").then(function (v) {
        report("arrived", v);
      });
    """))
    run_app()
    assert panel.wait_report("arrived") is None
    assert panel.wait_report("left-pagehide") == "https://kelbo.example/leaving"
    time.sleep(3)
    assert panel.requests_for("/inflight") == []


def test_history_push_state_keeps_the_page_its_own(panel, run_app):
    panel.page("/app/quillet", page("""
      (async function () {
        var invoke = window.__KELBO_SHELL__.core.invoke;
        history.pushState({}, "", "/app/quillet/moved?step=1#here");
        var first = await settle(invoke("kelbo_app_ready"));
        history.replaceState({}, "", "/elsewhere");
        report("pushed", {href: location.href, first: first,
                          second: await settle(invoke("kelbo_app_ready"))});
      })();
    """))
    run_app()
    assert panel.wait_report("pushed") == {
        "href": f"https://{PANEL_HOST}/elsewhere",
        "first": {"ok": True, "value": None},
        "second": {"ok": True, "value": None},
    }


def test_app_localhost_shows_the_placeholder_page(panel, run_app, tmp_path):
    # The panel sends the main window to the shell's own start page: it leaves, and the window
    # then shows the placeholder, an empty white page (not the web engine's error page, and not
    # the panel's blue page left in place by a load that failed).
    panel.page("/app/quillet", page("""
      addEventListener("pagehide", function () { report("left", location.href); });
      addEventListener("load", function () {
        setTimeout(function () { location.href = "app://localhost/"; }, 300);
      });
    """, body="<div style='background:#2b3a67;height:100vh'>panel</div>"))
    app = run_app()
    window = app.wait_window("main", maximized=True)
    assert panel.wait_report("left") == f"https://{PANEL_HOST}/app/quillet?standalone=1&sv=1.0.0.4"
    deadline = time.monotonic() + 10
    while True:
        shot = app.screenshot(window, tmp_path / "placeholder.png")
        colours = unique_colours(shot)
        if colours == 1 or time.monotonic() > deadline:
            break
        time.sleep(0.3)
    assert colours == 1, "the window does not show a blank page"
