// The shell's global page API: window.__KELBO_SHELL__.
// Runs at document start in the top frame, before any script of the page, in the page's own
// script world. It holds no secret: calls go as DOM events on the top window to the shell's
// relay (invoke_relay.js), which lives in a world the page cannot reach and which alone talks to
// the shell. A frame of another origin can neither dispatch those events nor reach this object.
(function () {
  "use strict";
  if (window.__KELBO_SHELL__) return;

  var CALL = "kelbo-shell-call";
  var ANSWER = "kelbo-shell-answer";
  var HELLO = "kelbo-shell-hello";
  var READY = "kelbo-shell-ready";

  // Taken now, before the page's scripts run, so a page that replaces them later does not break
  // its own calls.
  var listen = window.addEventListener.bind(window);
  var dispatch = window.dispatchEvent.bind(window);
  var CustomEventType = CustomEvent;
  var MessageEventType = MessageEvent;
  var MapType = Map;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var isView = ArrayBuffer.isView;
  var fromCharCode = String.fromCharCode;
  var toBase64 = window.btoa.bind(window);
  var PromiseType = Promise;
  var ArrayBufferType = ArrayBuffer;
  var Uint8ArrayType = Uint8Array;

  function base64Of(bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return toBase64(text);
  }

  // The arguments cross as text the shell parses: WebKit would leave the promise pending for
  // ever on a value it cannot copy, such as a function. Raw bytes travel as base64.
  function encodeArgs(args) {
    if (args instanceof ArrayBufferType) {
      return '"bytes":"' + base64Of(new Uint8ArrayType(args)) + '"';
    }
    if (isView(args)) {
      return '"bytes":"' + base64Of(new Uint8ArrayType(args.buffer, args.byteOffset, args.byteLength)) + '"';
    }
    var text = args === undefined ? undefined : stringify(args);
    return '"args":' + (text === undefined ? "{}" : text);
  }

  function errorText(error) {
    if (error && typeof error === "object" && typeof error.message === "string") return error.message;
    return String(error);
  }

  // Calls wait here until the relay has said it listens (the two halves may run in either order).
  var pending = new MapType();
  var waiting = [];
  var relayReady = false;
  var lastId = 0;

  // The id rides beside the text, not in it, so that the relay never takes the text apart (a
  // megabyte chunk would be copied once more to find its comma).
  function send(id, message) {
    dispatch(new MessageEventType(CALL, { data: message, lastEventId: String(id) }));
  }

  listen(READY, function () {
    if (relayReady) return;
    relayReady = true;
    var queued = waiting;
    waiting = [];
    for (var i = 0; i < queued.length; i++) send(queued[i][0], queued[i][1]);
  });

  // The answer's text is the event's data and "<kind><id>" its event id: kind "v" for a JSON
  // answer, "e" for an error text, "u" for none.
  listen(ANSWER, function (event) {
    var tag = event.lastEventId;
    var text = event.data;
    if (typeof tag !== "string" || typeof text !== "string") return;
    var id = +tag.slice(1);
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var kind = tag.charAt(0);
    if (kind === "e") {
      call.reject(text);
      return;
    }
    var value;
    try {
      value = kind === "v" ? parse(text) : undefined;
    } catch (error) {
      call.reject(errorText(error));
      return;
    }
    call.resolve(value);
  });

  // The one way to the shell: every module of the page interface calls this.
  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      var message;
      try {
        message = '{"cmd":' + stringify(String(command)) + "," + encodeArgs(args) + "}";
      } catch (error) {
        reject(errorText(error));
        return;
      }
      var id = ++lastId;
      pending.set(id, { resolve: resolve, reject: reject });
      if (relayReady) send(id, message);
      else waiting.push([id, message]);
    });
  }

  var api = {};

  api.core = Object.freeze({ invoke: invoke });

  // Each module is a set of functions that send its operations, "<module>.<operation>", through
  // invoke() like any command, so admission judges them the same way.

  // Application.
  api.app = Object.freeze({
    getVersion: function () { return invoke("app.version"); },
    getName: function () { return invoke("app.name"); },
    getShellVersion: function () { return invoke("app.shell_version"); },
    getIdentifier: function () { return invoke("app.identifier"); },
    getPackageKind: function () { return invoke("app.package_kind"); },
    listenToPlatform: function (event) { return invoke("app.listen_to_platform", { event: event }); },
    unlistenPlatform: function (event, id) { return invoke("app.unlisten_platform", { event: event, id: id }); },
    supportsMultipleWindows: function () { return invoke("app.supports_multiple_windows"); },
  });

  // Images. Pixels travel as base64 text inside the arguments and the answer.
  var decodeBase64 = window.atob.bind(window);
  function bytesFrom(value) {
    if (value instanceof Uint8ArrayType) return value;
    if (value instanceof ArrayBufferType) return new Uint8ArrayType(value);
    if (isView(value)) return new Uint8ArrayType(value.buffer, value.byteOffset, value.byteLength);
    return new Uint8ArrayType(value);
  }
  function bytesOfBase64(text) {
    var binary = decodeBase64(text);
    var bytes = new Uint8ArrayType(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  api.image = Object.freeze({
    fromRgba: function (rgba, width, height) {
      var encoded;
      try {
        encoded = base64Of(bytesFrom(rgba));
      } catch (error) {
        return PromiseType.reject(errorText(error));
      }
      return invoke("image.from_rgba", { rgba: encoded, width: width, height: height });
    },
    fromBytes: function (bytes) {
      var encoded;
      try {
        encoded = base64Of(bytesFrom(bytes));
      } catch (error) {
        return PromiseType.reject(errorText(error));
      }
      return invoke("image.from_bytes", { bytes: encoded });
    },
    fromPath: function (path) { return invoke("image.from_path", { path: path }); },
    rgba: function (rid) {
      return invoke("image.rgba", { rid: rid }).then(bytesOfBase64);
    },
    size: function (rid) { return invoke("image.size", { rid: rid }); },
  });

  // Paths. Pure computations on the shell's side; nothing touches a file.
  function segments(list) { return Array.prototype.slice.call(list); }
  api.path = Object.freeze({
    folder: function (folder, path) { return invoke("path.folder", { folder: folder, path: path }); },
    resolve: function () { return invoke("path.resolve", { paths: segments(arguments) }); },
    normalize: function (path) { return invoke("path.normalize", { path: path }); },
    join: function () { return invoke("path.join", { paths: segments(arguments) }); },
    dirname: function (path) { return invoke("path.dirname", { path: path }); },
    extname: function (path) { return invoke("path.extname", { path: path }); },
    basename: function (path, ext) { return invoke("path.basename", { path: path, ext: ext }); },
    isAbsolute: function (path) { return invoke("path.is_absolute", { path: path }); },
  });

  // Resources the page made (images, menus, menu items).
  api.resources = Object.freeze({
    release: function (rid) { return invoke("resources.release", { rid: rid }); },
  });

  // Tray icons: this shell has none, so every call fails.
  function trayCall(operation) {
    return function (id, value) { return invoke("tray." + operation, { id: id, value: value }); };
  }
  api.tray = Object.freeze({
    create: function (options) { return invoke("tray.create", { options: options }); },
    find: trayCall("find"),
    remove: trayCall("remove"),
    setIcon: trayCall("set_icon"),
    setMenu: trayCall("set_menu"),
    setTooltip: trayCall("set_tooltip"),
    setTitle: trayCall("set_title"),
    setVisible: trayCall("set_visible"),
    setIconFolder: trayCall("set_icon_folder"),
    setIconAsTemplate: trayCall("set_icon_as_template"),
    setIconWithTemplate: trayCall("set_icon_with_template"),
    setMenuOnLeftClick: trayCall("set_menu_on_left_click"),
  });

  // Web views: a label names one; without it, the calling one.
  api.webview = Object.freeze({
    list: function () { return invoke("webview.list"); },
    position: function (label) { return invoke("webview.position", { label: label }); },
    size: function (label) { return invoke("webview.size", { label: label }); },
    toggleDevtools: function () { return invoke("webview.toggle_devtools"); },
  });

  // The window module: each function sends "window.<operation>" with its one argument object,
  // e.g. isMaximized({label: "main"}); without a label it asks about the calling window.
  var windowModule = (function () {
    var names = [
      "list", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
      "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
      "all_monitors", "cursor_position", "theme", "is_always_on_top", "activity_name",
      "scene_identifier", "drag_region_toggle_maximize",
    ];
    var module = {};
    names.forEach(function (name) {
      var camel = name.replace(/_([a-z])/g, function (_, letter) { return letter.toUpperCase(); });
      module[camel] = function (args) { return invoke("window." + name, args); };
    });
    return Object.freeze(module);
  })();

  // The menu module: menus and items the page makes and holds by resource id ({rid, id, kind});
  // activations of its items arrive as the event "menu://activate" with {id}.
  var menuModule = (function () {
    var names = [
      "create", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
      "is_enabled", "set_enabled", "set_accelerator", "set_as_window_list_menu",
      "set_as_help_menu", "is_checked", "set_checked", "set_icon",
    ];
    var module = {};
    names.forEach(function (name) {
      var camel = name.replace(/_([a-z])/g, function (_, letter) { return letter.toUpperCase(); });
      module[camel] = function (args) { return invoke("menu." + name, args); };
    });
    return Object.freeze(module);
  })();

  // Page events: this page's listeners, by the id the shell gave each. The shell delivers an
  // event by calling __KELBO_SHELL_EVENTS__ with the name, the payload as JSON text and the ids
  // of the listeners that hear it.
  var event = (function () {
    var listeners = new Map();
    var defer = window.setTimeout.bind(window);

    function listen(name, handler, options) {
      if (typeof handler !== "function") {
        return PromiseType.reject("event.listen: the handler is not a function");
      }
      var args = { event: name };
      if (options && options.target !== undefined && options.target !== null) {
        args.target = options.target;
      }
      return invoke("event.listen", args).then(function (id) {
        listeners.set(id, { event: name, handler: handler });
        return function () {
          return unlisten(name, id);
        };
      });
    }

    function unlisten(name, id) {
      listeners.delete(id);
      return invoke("event.unlisten", { event: name, id: id });
    }

    function emit(name, payload) {
      return invoke("event.emit", { event: name, payload: payload === undefined ? null : payload });
    }

    function emitTo(target, name, payload) {
      return invoke("event.emit_to", {
        target: target,
        event: name,
        payload: payload === undefined ? null : payload,
      });
    }

    // A handler that throws does not keep the others from hearing the event; its error is
    // reported as an uncaught one.
    function deliver(name, payloadText, idsText) {
      var payload = parse(payloadText);
      var ids = parse(idsText);
      for (var i = 0; i < ids.length; i++) {
        var listener = listeners.get(ids[i]);
        if (!listener || listener.event !== name) continue;
        try {
          listener.handler({ event: name, id: ids[i], payload: payload });
        } catch (error) {
          defer(function () {
            throw error;
          });
        }
      }
    }

    Object.defineProperty(window, "__KELBO_SHELL_EVENTS__", {
      value: deliver,
      enumerable: false,
      configurable: false,
      writable: false,
    });
    return Object.freeze({ listen: listen, unlisten: unlisten, emit: emit, emitTo: emitTo });
  })();

  api.event = event;

  api.window = windowModule;
  api.menu = menuModule;

  Object.defineProperty(window, "__KELBO_SHELL__", {
    value: Object.freeze(api),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  dispatch(new CustomEventType(HELLO));
})();
