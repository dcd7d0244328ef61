"""Page events from a real page in the main window: what a listener hears of events sent to
every page, to its own window and to another label; removed listeners; names and payloads that
look like script stay data."""

from __future__ import annotations

from conftest import SETTLE


def page(script: str) -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE +
            "<script>" + script + "</script></head><body></body></html>")


STORY = page(r"""
var ev = window.__KELBO_SHELL__.event;
var heard = [];
function recorder(who) {
  return function (e) {
    var p = e.payload;
    heard.push([who, e.event, typeof p === "string" && p.length > 1000 ? "len:" + p.length : p]);
  };
}
function pause() { return new Promise(function (r) { setTimeout(r, 300); }); }
// Written with "<\/" so that the HTML parser does not end this script element.
var awkward = "<\/script><script>window.hacked=1<\/script>\"'\u2028`${x}";
var big = "x".repeat(10 * 1024 * 1024);
var answers = {};
Promise.all([
  ev.listen("greet", recorder("own")),
  ev.listen("greet", recorder("aimed"), {target: "other"}),
  ev.listen("gone", recorder("gone")),
]).then(function (unlistens) {
  return unlistens[2]()
    .then(function () { return ev.emit("greet", {text: awkward}); })
    .then(function () { return ev.emitTo("main", "greet", 1); })
    .then(function () { return ev.emitTo("other", "greet", 2); })
    .then(function () { return ev.emit("gone", "after unlisten"); })
    .then(function () { return ev.emit("greet", big); })
    .then(function () { return ev.emit("greet"); });
}).then(function () {
  return Promise.all([
    settle(ev.emit("<\/script>", 1)), settle(ev.listen('a"b', function () {})),
    settle(ev.listen("greet", "not a function")), settle(ev.emitTo("main", "", 1)),
  ]);
}).then(function (bad) {
  answers.bad = bad;
  return pause();
}).then(function () {
  report("events", {heard: heard, bad: answers.bad, hacked: window.hacked === 1});
}, function (e) { report("events", {failed: String(e)}); });
""")


def test_listeners_hear_what_is_aimed_at_them_and_script_stays_data(panel, run_app):
    panel.page("/app/quillet", STORY)
    run_app()
    got = panel.wait_report("events", timeout=40)
    awkward = "</script><script>window.hacked=1</script>\"'\u2028`${x}"
    assert got["heard"] == [
        # Sent to every page: every listener of the name, whatever its target.
        ["own", "greet", {"text": awkward}], ["aimed", "greet", {"text": awkward}],
        # Sent to this window: the listener without a target; sent to "other": the one aimed
        # there.
        ["own", "greet", 1],
        ["aimed", "greet", 2],
        ["own", "greet", "len:10485760"], ["aimed", "greet", "len:10485760"],
        ["own", "greet", None], ["aimed", "greet", None],
    ]
    bad_name = {"ok": False,
                "error": 'invalid event name: 1 to 256 ASCII letters, digits, "-", "/", ":", "_" '
                         'or "."'}
    assert got["bad"] == [bad_name, bad_name,
                          {"ok": False, "error": "event.listen: the handler is not a function"},
                          bad_name]
    assert got["hacked"] is False
