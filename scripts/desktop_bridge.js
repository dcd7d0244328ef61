// The desktop bridge, run at document start in every window of the shell, after the prelude
// that sets window.__KL_PANEL_URL. Two sections, each installed once per document:
//   1. speech: the panel's "kelbo.tts." window messages, answered through the shell's speech
//      commands; a "kelbo.tts.pong" tells the panel that native speech is there;
//   2. the launcher scope guard: a window whose top page comes to a launcher entry page of its
//      start address's host goes back to its start address, so each window keeps its panel.
// Page scripts of the shell never break a page: every failure here is swallowed.

// 1. Speech.
(function () {
  "use strict";
  if (window.__KELBO_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__KELBO_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__KELBO_DESKTOP__ = true;

  // The shell writes the maker's domain here, as a quoted string literal.
  var MAKER_DOMAIN = String(__KELBO_MAKER_DOMAIN__).toLowerCase();
  var MAX_TEXT = 400;
  var DEFAULT_LANG = "fa-IR";
  var DEFAULT_RATE = 1.0;
  var PREFIX = "kelbo.tts.";

  // Taken before the page's own scripts run, which may replace them.
  var PromiseType = Promise;
  var URLType = URL;
  var trim = String.prototype.trim;
  var ownOrigin = window.origin;

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function invoke(command, args) {
    try {
      var shell = window.__KELBO_SHELL__;
      var core = shell && shell.core;
      if (!core || typeof core.invoke !== "function") return undefined;
      return core.invoke(command, args);
    } catch (error) {
      return undefined;
    }
  }

  // Crosses to the shell once per document. Until that first answer is in, every other probe
  // says "not available".
  function probeNativeTts() {
    if (nativeTtsProbed) return PromiseType.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var answer = invoke("tts_available", {});
    if (!answer || typeof answer.then !== "function") {
      nativeTtsAvailable = false;
      return PromiseType.resolve(false);
    }
    return new PromiseType(function (resolve) {
      function settle(available) {
        nativeTtsAvailable = available;
        resolve(available);
      }
      try {
        answer.then(
          function (value) { settle(!!value); },
          function () { settle(false); }
        );
      } catch (error) {
        settle(false);
      }
    });
  }

  function isTrustedOrigin(origin) {
    if (origin === ownOrigin) return true;
    try {
      var host = new URLType(origin).hostname;
      return host === MAKER_DOMAIN ||
        host.slice(-(MAKER_DOMAIN.length + 1)) === "." + MAKER_DOMAIN ||
        host === "localhost" || host === "127.0.0.1";
    } catch (error) {
      return false;
    }
  }

  // The first MAX_TEXT UTF-16 units, but never half a surrogate pair: a lone first half would
  // make the whole message unreadable to the shell, and nothing would be spoken.
  function cutText(text) {
    if (text.length <= MAX_TEXT) return text;
    var end = MAX_TEXT;
    var last = text.charCodeAt(end - 1);
    if (last >= 0xd800 && last <= 0xdbff) end -= 1;
    return text.slice(0, end);
  }

  function speak(data) {
    var text = typeof data.text === "string" ? trim.call(cutText(data.text)) : "";
    if (!text) return;
    var lang = typeof data.lang === "string" ? data.lang : DEFAULT_LANG;
    var rate = data.rate;
    if (!(typeof rate === "number" && rate > 0 && rate <= 2)) rate = DEFAULT_RATE;
    probeNativeTts().then(function (available) {
      if (available) invoke("tts_speak", { text: text, lang: lang, rate: rate });
    });
  }

  function stop() {
    if (nativeTtsAvailable) invoke("tts_stop", {});
  }

  function ping(event) {
    var source = event.source || window;
    var target = event.origin === "null" ? "*" : event.origin;
    probeNativeTts().then(function (available) {
      if (!available) return;
      try {
        source.postMessage({ type: "kelbo.tts.pong" }, target);
      } catch (error) {}
    });
  }

  window.addEventListener("message", function (event) {
    try {
      var data = event.data;
      if (!data) return;
      var type = data.type;
      if (typeof type !== "string" || type.slice(0, PREFIX.length) !== PREFIX) return;
      if (!isTrustedOrigin(event.origin)) return;
      if (type === "kelbo.tts.speak") speak(data);
      else if (type === "kelbo.tts.stop") stop();
      else if (type === "kelbo.tts.ping") ping(event);
    } catch (error) {}
  });
})();

// 2. The launcher scope guard.
(function () {
  "use strict";
  if (window.__KL_SCOPE_GUARD__) return;
  window.__KL_SCOPE_GUARD__ = true;

  // Sign-in and hand-off addresses carry one of these, and must reach their page.
  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "kelbo_sso", "signin", "login", "ticket"];
  var LAUNCHER_ENTRIES = ["", "/", "/index.html", "/index.htm", "/home"];
  var UNGUARDED_PANEL = "/app/browser";
  var BOUNCE_KEY = "kelbo.scope.bounce";
  var BOUNCE_LIMIT = 3;
  var BOUNCE_WINDOW_MS = 15000;
  var FALLBACK_KEY = "klb";
  var FALLBACK_LIMIT = 2;
  var URLType = URL;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRIES.indexOf(path) >= 0;
  }

  // Scheme, host and port, compared as they are: the origin text would be "null" for a scheme
  // such as app:, whose pages are then never guarded.
  function sameOrigin(a, b) {
    return a.protocol === b.protocol && a.host === b.host;
  }

  // The address to send the window back to, or "" to leave it alone. Reads and changes nothing.
  function scopeTarget(start, here, referrer) {
    try {
      var startUrl = new URLType(start);
      var hereUrl = new URLType(here);
      if (!sameOrigin(hereUrl, startUrl)) return "";
      var panel = /^\/app\/([^\/]+)/.exec(startUrl.pathname);
      if (!panel) return "";
      var own = "/app/" + panel[1];
      if (own === UNGUARDED_PANEL) return "";
      var path = hereUrl.pathname;
      if (path === own || path.slice(0, own.length + 1) === own + "/") return "";
      for (var i = 0; i < KEEP_PARAMS.length; i++) {
        if (hereUrl.searchParams.has(KEEP_PARAMS[i])) return "";
      }
      if (isLauncherEntry(path)) return startUrl.href;
      if (referrer) {
        var from;
        try {
          from = new URLType(referrer);
        } catch (error) {
          return "";
        }
        if (sameOrigin(from, startUrl) && isLauncherEntry(from.pathname)) return startUrl.href;
      }
      return "";
    } catch (error) {
      return "";
    }
  }
  window.__klScopeTarget = scopeTarget;

  // `target` with its query parameter klb set to `count`, every other part as it was.
  function withCount(target, count) {
    var url = new URLType(target);
    var parts = url.search ? url.search.slice(1).split("&") : [];
    var replaced = false;
    var kept = [];
    for (var i = 0; i < parts.length; i++) {
      var key = parts[i].split("=")[0];
      if (key !== FALLBACK_KEY) {
        kept.push(parts[i]);
      } else if (!replaced) {
        kept.push(FALLBACK_KEY + "=" + count);
        replaced = true;
      }
    }
    if (!replaced) kept.push(FALLBACK_KEY + "=" + count);
    url.search = "?" + kept.join("&");
    return url.href;
  }

  // Without session storage the count travels in the address itself.
  function returnCountingInAddress(here, target) {
    var seen = 0;
    try {
      var found = /[?&]klb=(\d*)/.exec(here);
      if (found) seen = parseInt(found[1], 10) | 0;
    } catch (error) {
      seen = 0;
    }
    if (seen >= FALLBACK_LIMIT) return;
    try {
      location.replace(withCount(target, seen + 1));
    } catch (error) {}
  }

  try {
    if (window.top !== window) return;
    var start = window.__KL_PANEL_URL;
    if (typeof start !== "string" || !start) return;
    var here = location.href;
    var referrer = "";
    try {
      referrer = String(document.referrer || "");
    } catch (error) {
      referrer = "";
    }
    var target = scopeTarget(start, here, referrer);
    if (!target) return;

    // Each return writes its time, so the window slides: three returns each within 15 s of the
    // one before stop the loop, and 15 quiet seconds allow it again.
    var now = Date.now();
    try {
      var count = 0;
      var stored = sessionStorage.getItem(BOUNCE_KEY);
      if (stored !== null) {
        var record = JSON.parse(stored);
        if (record && typeof record === "object" && typeof record.t === "number" &&
            now - record.t < BOUNCE_WINDOW_MS && typeof record.n === "number") {
          count = record.n | 0;
        }
      }
      if (count >= BOUNCE_LIMIT) return;
      sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({ n: count + 1, t: now }));
    } catch (error) {
      returnCountingInAddress(here, target);
      return;
    }
    location.replace(target);
  } catch (error) {}
})();
