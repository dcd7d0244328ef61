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

  Object.defineProperty(window, "__KELBO_SHELL__", {
    value: Object.freeze({ core: core, event: event }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
