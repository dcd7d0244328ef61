// The shell's half of the page API. It runs at document start in the top frame only, in a script
// world of the shell's own: only this world sees the message handler, so neither the page's
// scripts nor any frame can post to it. The page's half (global_api.js) hands each call over as
// a DOM event on the top window, which a frame of another origin cannot dispatch there; this
// side stamps the call with the address of the document that sends it, read at the moment it is
// sent, and adds this run's invocation key, which the shell writes in place of the token below
// and which never leaves this world except inside a message.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.kelboShell;
  if (!handler) return;

  var KEY = "__KELBO_INVOKE_KEY__";
  var CALL = "kelbo-shell-call";
  var ANSWER = "kelbo-shell-answer";
  var HELLO = "kelbo-shell-hello";
  var READY = "kelbo-shell-ready";
  // The shell reads no command text longer than this (in bytes; a UTF-16 unit is at least one):
  // refused here, such a text never has to be copied out of the page at all.
  var MAX_TEXT = 256 * 1024 * 1024;
  var post = handler.postMessage.bind(handler);

  function errorText(error) {
    if (error && typeof error === "object" && typeof error.message === "string") return error.message;
    return String(error);
  }

  // Answers cross back as message events too: the text as the data, never copied into a longer
  // string, and "<kind><id>" as the event id, kind "v" for a JSON answer, "e" for an error text
  // and "u" when the shell gave none.
  function answer(id, kind, text) {
    window.dispatchEvent(new MessageEvent(ANSWER, { data: text, lastEventId: kind + id }));
  }

  // A call arrives as a message event of this name: its command JSON as the data, its id as the
  // event id, so the text goes on into the message as it came, never cut apart.
  window.addEventListener(CALL, function (event) {
    var id = event.lastEventId;
    var text = event.data;
    if (typeof id !== "string" || !/^[1-9][0-9]{0,14}$/.test(id) || typeof text !== "string") return;
    if (text.length > MAX_TEXT) {
      answer(id, "e", "invalid command message");
      return;
    }
    post(KEY + "\n" + location.href + "\n" + text).then(
      function (value) {
        if (typeof value === "string") answer(id, "v", value);
        else answer(id, "u", "");
      },
      function (error) {
        answer(id, "e", errorText(error));
      }
    );
  });

  // Whichever half runs first, the page's half learns that this one listens.
  window.addEventListener(HELLO, function () {
    window.dispatchEvent(new CustomEvent(READY));
  });
  window.dispatchEvent(new CustomEvent(READY));
})();
