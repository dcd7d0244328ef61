// The shell's global page API: window.__KELBO_SHELL__.
// Runs at document start in the top frame, before any script of the page. The shell writes this
// run's invocation key in place of the token below; the key stays in this closure and is sent
// only inside the messages that invoke() builds.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.kelboShell;
  if (!handler || window.__KELBO_SHELL__) return;

  var KEY = "__KELBO_INVOKE_KEY__";
  // Taken now, before the page's scripts run, so a page that replaces them later never sees a
  // message (and the key in it).
  var post = handler.postMessage.bind(handler);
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

  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      var message;
      try {
        message = '{"key":"' + KEY + '","cmd":' + stringify(String(command)) + "," + encodeArgs(args) + "}";
      } catch (error) {
        reject(errorText(error));
        return;
      }
      post(message).then(
        function (answer) {
          resolve(typeof answer === "string" ? parse(answer) : answer);
        },
        function (error) {
          reject(errorText(error));
        }
      );
    });
  }

  var core = Object.freeze({ invoke: invoke });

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

  Object.defineProperty(window, "__KELBO_SHELL__", {
    value: Object.freeze({ core: core, window: windowModule, menu: menuModule }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
