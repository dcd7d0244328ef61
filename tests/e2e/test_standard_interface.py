"""The standard page interface's application, image, path, resources, tray and web-view modules,
called from a real panel page in the real main window through the page-side functions; and the
operations outside the default sets, each refused."""

from __future__ import annotations

import json
import re
from pathlib import Path

from conftest import SETTLE

REPO = Path(__file__).resolve().parents[2]
APP_IDENTIFIER = "example.kelbo.desktop.quillet"


def page(script: str) -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE +
            "<script>var S = window.__KELBO_SHELL__;\n" + script +
            "</script></head><body></body></html>")


# Each row: a name and an expression of the page that gives a promise (or a value). The page
# settles them one after the other and reports the whole table once.
RUN_TABLE = """
function runTable(name, rows) {
  var results = {};
  var chain = Promise.resolve();
  rows.forEach(function (row) {
    chain = chain.then(function () {
      var promise;
      try { promise = row[1](); } catch (e) { promise = Promise.reject("<threw> " + e); }
      return settle(promise).then(function (r) { results[row[0]] = r; });
    });
  });
  return chain.then(function () { return report(name, results); });
}
function ok(value) { return {ok: true, value: value}; }
"""


def ok(value):
    return {"ok": True, "value": value}


def err(text):
    return {"ok": False, "error": text}


def test_application_path_tray_and_web_view_queries(panel, run_app, tmp_path):
    home = tmp_path / "home"
    rows = """
    ["version", function () { return S.app.getVersion(); }],
    ["name", function () { return S.app.getName(); }],
    ["shell_version", function () { return S.app.getShellVersion(); }],
    ["identifier", function () { return S.app.getIdentifier(); }],
    ["package_kind", function () { return S.app.getPackageKind(); }],
    ["multiple_windows", function () { return S.app.supportsMultipleWindows(); }],
    ["listen_to_platform", function () { return S.app.listenToPlatform("back-button"); }],
    ["unlisten_platform", function () { return S.app.unlistenPlatform("back-button", 1); }],
    ["home", function () { return S.path.folder("home"); }],
    ["app_data", function () { return S.path.folder("app_data", "db/./x.sqlite"); }],
    ["app_cache", function () { return S.path.folder("app_cache"); }],
    ["download", function () { return S.path.folder("download"); }],
    ["escape", function () { return S.path.folder("app_data", "../../x"); }],
    ["bad_kind", function () { return S.path.folder("nope"); }],
    ["join", function () { return S.path.join("a", "..", "b", "c/"); }],
    ["resolve", function () { return S.path.resolve("/srv", "x", "../y"); }],
    ["normalize", function () { return S.path.normalize("/a//b/../c/."); }],
    ["nul", function () { return S.path.normalize("a\\u0000/b"); }],
    ["dirname", function () { return S.path.dirname("/a/b/c.txt"); }],
    ["extname", function () { return S.path.extname("/a/b/c.tar.gz"); }],
    ["basename", function () { return S.path.basename("/a/b/c.txt", ".txt"); }],
    ["is_absolute", function () { return S.path.isAbsolute("a/b"); }],
    ["not_a_string", function () { return S.path.dirname(42); }],
    ["tray_create", function () { return S.tray.create({tooltip: "x"}); }],
    ["tray_menu", function () { return S.tray.setMenuOnLeftClick(1, true); }],
    ["webviews", function () { return S.webview.list(); }],
    ["position", function () { return S.webview.position(); }],
    ["size_named", function () { return S.webview.size("main"); }],
    ["size_unknown", function () { return S.webview.size("kelbo-game"); }],
    ["devtools", function () { return S.webview.toggleDevtools(); }],
    ["inner_width", function () { return window.innerWidth * window.devicePixelRatio; }],
    """
    panel.page("/app/quillet", page(RUN_TABLE + "runTable('table', [" + rows + "]);"))
    run_app(home=home)
    table = panel.wait_report("table", timeout=30)

    data = home / ".local" / "share"
    assert table.pop("inner_width") == ok(table["size_named"]["value"]["width"])
    size = table.pop("size_named")["value"]
    assert size["width"] > 0 and size["height"] > 0
    assert table == {
        "version": ok("1.0.0"),
        "name": ok("Kelbo-quillet"),
        "shell_version": ok("1.0.0"),
        "identifier": ok(APP_IDENTIFIER),
        "package_kind": ok(None),
        "multiple_windows": ok(True),
        "listen_to_platform": err("Command listen_to_platform not found"),
        "unlisten_platform": err("Command unlisten_platform not found"),
        "home": ok(str(home)),
        "app_data": ok(f"{data}/{APP_IDENTIFIER}/db/x.sqlite"),
        "app_cache": ok(f"{home}/.cache/{APP_IDENTIFIER}"),
        # A fresh home names no download folder: an error, never "".
        "download": err("the download folder is not set"),
        "escape": err("the path must be relative and stay inside the folder"),
        "bad_kind": err("unknown folder kind `nope`"),
        "join": ok("b/c/"),
        "resolve": ok("/srv/y"),
        "normalize": ok("/a/c"),
        "nul": err("path path holds a NUL character"),
        "dirname": ok("/a/b"),
        "extname": ok(".gz"),
        "basename": ok("c"),
        "is_absolute": ok(False),
        "not_a_string": err("invalid args `path` for command `path.dirname`: "
                            "invalid type: integer `42`, expected a string"),
        "tray_create": err("plugin tray not found"),
        "tray_menu": err("plugin tray not found"),
        "webviews": ok([{"label": "main", "windowLabel": "main"}]),
        "position": ok({"x": 0, "y": 0}),
        "size_unknown": err("webview not found"),
        "devtools": err("Command toggle_devtools not found"),
    }


def test_images_and_their_release_and_the_next_document(panel, run_app):
    rows = """
    ["made", function () {
      var pixels = new Uint8Array(3 * 2 * 4);
      for (var i = 0; i < pixels.length; i++) pixels[i] = (i * 37) & 255;
      return S.image.fromRgba(pixels, 3, 2).then(function (rid) { window.rid = rid; return typeof rid; });
    }],
    ["size", function () { return S.image.size(window.rid); }],
    ["rgba", function () { return S.image.rgba(window.rid).then(function (b) { return Array.from(b); }); }],
    ["large", function () {
      return S.image.fromRgba(new Uint8Array(1000 * 1000 * 4), 1000, 1000)
        .then(function (rid) { return S.image.size(rid); });
    }],
    ["lying", function () { return S.image.fromRgba(new Uint8Array(4), 65536, 65536); }],
    ["short", function () { return S.image.fromRgba([1, 2, 3], 1, 1); }],
    ["from_bytes", function () { return S.image.fromBytes(new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])); }],
    ["from_path", function () { return S.image.fromPath("/usr/share/icons/x.png"); }],
    ["unknown", function () { return S.image.size(987654321); }],
    ["release_unknown", function () { return S.resources.release(987654321); }],
    ["kept", function () {
      return S.image.fromRgba(new Uint8Array(4), 1, 1).then(function (rid) {
        sessionStorage.setItem("kept", String(rid));
        return "ok";
      });
    }],
    ["release", function () { return S.resources.release(window.rid); }],
    ["after_release", function () { return S.image.size(window.rid); }],
    """
    next_page = page("""
        var rid = Number(sessionStorage.getItem("kept"));
        settle(S.image.size(rid)).then(function (r) {
          report("next_document", {rid: rid, answer: r});
        });
    """)
    panel.page("/app/quillet", page(RUN_TABLE + "runTable('images', [" + rows + "])"
                                    ".then(function () { location.href = '/next'; });"))
    panel.page("/next", next_page)
    run_app()
    images = panel.wait_report("images", timeout=30)
    expected_bytes = [(i * 37) & 255 for i in range(24)]
    lies = err("image rgba does not hold width x height x 4 bytes")
    rid_text = None
    assert images.pop("from_bytes")["error"].endswith("needs ICO or PNG image support, "
                                                      "which this shell does not include")
    assert images.pop("from_path")["error"].endswith("needs ICO or PNG image support, "
                                                     "which this shell does not include")
    after = images.pop("after_release")
    assert after["ok"] is False and after["error"].endswith(" not found")
    assert images == {
        "made": ok("number"),
        "size": ok({"width": 3, "height": 2}),
        "rgba": ok(expected_bytes),
        "large": ok({"width": 1000, "height": 1000}),
        "lying": lies,
        "short": lies,
        "unknown": err("resource id 987654321 not found"),
        "release_unknown": err("resource id 987654321 not found"),
        "kept": ok("ok"),
        "release": ok(None),
    }
    # The resources of a document end with it: the next document cannot find them.
    nxt = panel.wait_report("next_document")
    assert nxt["answer"] == err(f"resource id {nxt['rid']} not found"), rid_text


def ungranted_operations() -> list[str]:
    """Every operation outside the default sets, as the operation table lists them."""
    header = (REPO / "manifest" / "standard_operations.hpp").read_text()
    names = []
    for module, body in re.findall(r"k(\w+)NotGranted\[\] = \{(.*?)\};", header, re.S):
        prefix = {"App": "app", "Webview": "webview", "Window": "window"}[module]
        names += [f"{prefix}.{op}" for op in re.findall(r'"(\w+)"', body)]
    return names


def test_every_operation_outside_the_default_sets_is_refused(panel, run_app):
    names = ungranted_operations()
    assert len(names) == 71
    script = """
    var names = %s;
    var rows = names.map(function (n) { return [n, function () { return S.core.invoke(n, {}); }]; });
    rows.push(["title_after", function () { return document.title; }]);
    runTable("refused", rows);
    """ % json.dumps(names)
    panel.page("/app/quillet", page(RUN_TABLE + script).replace(
        "<head>", "<head><title>unchanged</title>"))
    run_app()
    refused = panel.wait_report("refused", timeout=40)
    assert refused.pop("title_after") == ok("unchanged")
    assert refused == {name: err(f"Command {name} not allowed by ACL") for name in names}
