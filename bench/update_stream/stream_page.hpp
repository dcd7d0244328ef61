// The page of both streaming programs: it makes one chunk of bytes, sends CHUNKS chunk messages
// one after the other and reports the time they took. The floor posts the messages as the page
// API builds them; the program's page goes through the page API itself, after a begin, with a
// listener for the progress events.
#pragma once

#include <string>

namespace quillet::bench {

inline std::string stream_page(int chunks, int chunk_bytes, bool shell) {
  std::string page = R"(<!doctype html><html><body><script>
(async () => {
  const CHUNKS = @CHUNKS@, CHUNK_BYTES = @CHUNK_BYTES@, SHELL = @SHELL@;
  let binary = "";
  for (let i = 0; i < CHUNK_BYTES; i += 4096) {
    const part = new Uint8Array(Math.min(4096, CHUNK_BYTES - i));
    for (let k = 0; k < part.length; k++) part[k] = (i + k * 31) & 255;
    binary += String.fromCharCode.apply(null, part);
  }
  const data = btoa(binary);
  let send, events = 0;
  if (SHELL) {
    const shell = window.__KELBO_SHELL__;
    await shell.event.listen("kelbo://update-progress", () => { events++; });
    await shell.core.invoke("kelbo_update_begin",
                            {filename: "bench.deb", total: CHUNKS * CHUNK_BYTES});
    send = () => shell.core.invoke("kelbo_update_chunk", {data});
  } else {
    const floor = window.webkit.messageHandlers.floor;
    send = () => floor.postMessage('{"key":"00000000000000000000000000000000","cmd":' +
                                   JSON.stringify("kelbo_update_chunk") + ',"args":' +
                                   JSON.stringify({data}) + "}");
  }
  const t0 = performance.now();
  let received = 0;
  for (let i = 0; i < CHUNKS; i++) received = await send();
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 50));
  const summary = JSON.stringify({ms, received, events});
  if (SHELL) window.__KELBO_SHELL__.core.invoke("tavi_devtools", {summary}).catch(() => {});
  else window.webkit.messageHandlers.done.postMessage(summary);
})();
</script></body></html>)";
  auto put = [&](const std::string& token, const std::string& value) {
    page.replace(page.find(token), token.size(), value);
  };
  put("@CHUNKS@", std::to_string(chunks));
  put("@CHUNK_BYTES@", std::to_string(chunk_bytes));
  put("@SHELL@", shell ? "true" : "false");
  return page;
}

}  // namespace quillet::bench
