// The shell's drag regions: an element that carries the attribute data-kelbo-drag-region (and
// not the value "false") acts as a window's title bar. A double-click on it maximizes or
// restores the window; a single press asks the shell to start moving the window, which this
// program does not grant, so it is refused. Runs in the top frame before the global page API,
// whose invoke it looks up only when the user presses, and swallows every failure.
(function () {
  "use strict";
  var ATTRIBUTE = "data-kelbo-drag-region";
  var shellName = "__KELBO_SHELL__";

  function isDragRegion(target) {
    if (!target || typeof target.getAttribute !== "function") return false;
    var value = target.getAttribute(ATTRIBUTE);
    return value !== null && value !== "false";
  }

  function send(command) {
    try {
      var shell = window[shellName];
      shell.core.invoke(command, {}).then(null, function () {});
    } catch (ignored) {}
  }

  window.addEventListener(
    "mousedown",
    function (event) {
      // Only the user's own presses: a page's synthetic events carry no gesture.
      if (!event.isTrusted || event.button !== 0 || !isDragRegion(event.target)) return;
      if (event.detail === 2) {
        send("window.drag_region_toggle_maximize");
      } else if (event.detail === 1) {
        send("window.start_moving");
      }
    },
    true
  );
})();
