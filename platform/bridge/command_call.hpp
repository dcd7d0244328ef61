// One command call from a page, as the web-view shell hands it to the program.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/bridge/app_handle.hpp"

namespace quillet {

using Json = nlohmann::json;

// The page sent raw bytes (a typed array or an ArrayBuffer) instead of an argument object.
struct BytesPayload {
  std::vector<std::uint8_t> bytes;
};
// A JSON object whose keys are the argument names, or a bytes payload.
using CommandArgs = std::variant<Json, BytesPayload>;

// Where the one reply of a call goes. Exactly one of the two is called, exactly once; either
// may be called from any thread (the shell hands the reply to the event loop itself).
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  virtual void ok(Json value) = 0;
  virtual void error(std::string text) = 0;
};

// The web view whose page made a call. Every web view is the only one of its window and bears
// its window's label. Methods that touch GTK run on the event loop: called from another
// thread, they post there and wait for the answer. Which document called is not asked here:
// see CommandCall::caller_document_url.
class CallingWebView {
 public:
  virtual ~CallingWebView() = default;
  virtual const std::string& label() const = 0;
  // Shows the window; the error is the shell's display text.
  virtual std::expected<void, std::string> show_window() = 0;
};

// The one reply of a command: its JSON value, or the error text the page's call fails with.
using Reply = std::expected<Json, std::string>;

struct CommandCall {
  std::string name;  // exactly as the page sent it
  CommandArgs args;
  std::shared_ptr<CallingWebView> caller;
  // The application as the command bodies reach it (its run time, the program's path).
  std::shared_ptr<AppHandle> app;
  // Who called: the address of the document that sent the message, as that document read its
  // own address when it sent it, and as admission judged it. Empty when the sender is no
  // document the shell lets call (one that has since been replaced, or the offline page).
  // Command bodies judge the caller by this alone, never by what the window shows later.
  std::string caller_document_url;
  std::unique_ptr<ReplyChannel> reply;
  // Indices, in table order, of the capability grants that admitted the call.
  std::vector<std::size_t> grants;
};

}  // namespace quillet
