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

  function send(id, message) {
    dispatch(new CustomEventType(CALL, { detail: id + "," + message }));
  }

  listen(READY, function () {
    if (relayReady) return;
    relayReady = true;
    var queued = waiting;
    waiting = [];
    for (var i = 0; i < queued.length; i++) send(queued[i][0], queued[i][1]);
  });

  // "<id>,<kind>,<text>": kind "v" for a JSON answer, "e" for an error text, "u" for none.
  listen(ANSWER, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var first = detail.indexOf(",");
    var id = +detail.slice(0, first);
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var kind = detail.charAt(first + 1);
    var text = detail.slice(first + 3);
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

  // Further modules of the page interface go here, one block each: an object of functions that
  // call invoke("<module>.<operation>", args), set as api.<module> and frozen.

  Object.defineProperty(window, "__KELBO_SHELL__", {
    value: Object.freeze(api),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  dispatch(new CustomEventType(HELLO));
})();
