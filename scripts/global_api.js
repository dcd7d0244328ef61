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
  Object.defineProperty(window, "__KELBO_SHELL__", {
    value: Object.freeze({ core: core }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
