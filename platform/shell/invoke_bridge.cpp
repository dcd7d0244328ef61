// The invoke bridge: the message handler in the shell's own script world, the relay script that
// alone posts to it, and the command calls made of the messages that carry this run's key; their
// one reply goes back to the page's promise.
#include <atomic>
#include <new>

#include "platform/shell/command_message.hpp"
#include "platform/shell/dropped_message_log.hpp"
#include "platform/shell/native.hpp"
#include "scripts/scripts.hpp"

namespace quillet::shell {
namespace {

// The script message handler the relay posts to, visible in the relay's world only.
constexpr char kHandlerName[] = "kelboShell";

// The relay carries this token where the run's invocation key goes.
constexpr std::string_view kKeyToken = "__KELBO_INVOKE_KEY__";

std::string relay_script(std::string_view key) {
  std::string script(scripts::kInvokeRelayScript);
  for (auto at = script.find(kKeyToken); at != std::string::npos;
       at = script.find(kKeyToken, at + key.size())) {
    script.replace(at, kKeyToken.size(), key);
  }
  return script;
}

// The page's pending promise. JSC and WebKit objects are touched on the event loop only, so an
// answer from another thread is handed there first.
class PageReply final : public ReplyChannel {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))),
        command_(std::move(command)) {}
  ~PageReply() override {
    // A call that no one answered must still settle, or the page would wait for ever.
    if (!answered_.load()) send(true, "Command " + command_ + " not answered");
  }

  void ok(Json value) override {
    send(false, value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  void error(std::string text) override { send(true, std::move(text)); }

 private:
  struct Answer {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool is_error;
    std::string text;
  };

  void send(bool is_error, std::string text) {
    if (answered_.exchange(true)) return;
    auto* answer = new Answer{reply_, context_, is_error, std::move(text)};
    // Not g_main_context_invoke: once the loop has ended it would run `deliver` on the calling
    // thread. An answer that no loop will run any more is left unsent.
    if (g_main_context_is_owner(g_main_context_default())) {
      deliver(answer);
    } else {
      g_idle_add_full(G_PRIORITY_DEFAULT, &PageReply::deliver, answer, nullptr);
    }
  }

  static gboolean deliver(gpointer data) {
    std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    if (answer->is_error) {
      webkit_script_message_reply_return_error_message(answer->reply, answer->text.c_str());
    } else {
      // The page API parses the text: a JSON answer crosses as one string.
      auto value = adopt(jsc_value_new_string(answer->context, answer->text.c_str()));
      webkit_script_message_reply_return_value(answer->reply, value.get());
    }
    webkit_script_message_reply_unref(answer->reply);
    g_object_unref(answer->context);
    return G_SOURCE_REMOVE;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

class WebViewCaller final : public CallingWebView {
 public:
  WebViewCaller(Shell& shell, const std::shared_ptr<Window>& window)
      : shell_(shell), window_(window), label_(window->label()) {}

  const std::string& label() const override { return label_; }

  std::expected<void, std::string> show_window() override {
    auto show = [this]() -> std::expected<void, std::string> {
      const auto window = window_.lock();
      if (!window || !window->alive()) return std::unexpected("window not found");
      window->show();
      return {};
    };
    auto answer = shell_.post_and_wait(show);
    if (!answer) return std::unexpected("the event loop has ended");
    return *answer;
  }

 private:
  Shell& shell_;
  std::weak_ptr<Window> window_;
  std::string label_;
};

struct BridgeLink {
  Shell* shell;
  std::weak_ptr<Window> window;
  DroppedMessageLog dropped{};
};

// The address a call is judged by: the sender's own, as the relay read it when it sent the call.
// It must be of the committed document's origin; otherwise the sender is a document that has
// since been replaced (its message was still in flight across a navigation). Such a sender, like
// the shell's own stand-in for a failed page, is judged as no document at all, which admission
// refuses.
std::string judged_address(const Window& window, std::string stamped) {
  if (window.calls_refused()) return {};
  const auto committed = window.committed_url();
  if (!committed || !same_origin(stamped, *committed)) return {};
  return stamped;
}

void reply_error(WebKitScriptMessageReply* reply, JSCValue* value, std::string_view text) {
  PageReply(reply, jsc_value_get_context(value), std::string()).error(std::string(text));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* link = static_cast<BridgeLink*>(data);
  Shell& shell = *link->shell;
  const auto window = link->window.lock();
  if (!window) return FALSE;
  if (!jsc_value_is_string(value)) {
    link->dropped.note(window->label());
    return FALSE;
  }

  GCharPtr text(jsc_value_to_string(value));
  auto message = read_command_message(text.get(), shell.invocation_key());
  text.reset();
  if (!message && message.error() == MessageFault::NotOurs) {
    // No reply: the sender's promise resolves with nothing, and nothing past the key was read.
    link->dropped.note(window->label());
    return FALSE;
  }

  // From here on the message is the page API's own, and it gets exactly one reply.
  if (!message) {
    reply_error(reply, value,
                message.error() == MessageFault::OutOfMemory ? kOutOfMemoryText
                                                             : kInvalidMessageText);
    return TRUE;
  }
  std::unique_ptr<PageReply> channel;
  try {
    channel = std::make_unique<PageReply>(reply, jsc_value_get_context(value), message->name);
    CommandCall call;
    call.name = std::move(message->name);
    call.args = std::move(message->args);
    call.caller = std::make_shared<WebViewCaller>(shell, window);
    call.caller_document_url = judged_address(*window, std::move(message->document_url));
    call.reply = std::move(channel);
    if (const auto& handler = shell.settings().on_command) {
      handler(std::move(call));
    } else {
      call.reply->error("Command " + call.name + " not found");
    }
  } catch (const std::bad_alloc&) {
    // A channel still held here has not been handed on: it carries the answer. One that was
    // handed on answers by itself when it is destroyed unanswered.
    if (channel) {
      channel->error(std::string(kOutOfMemoryText));
    } else {
      reply_error(reply, value, kOutOfMemoryText);
    }
  }
  return TRUE;
}

}  // namespace

void connect_invoke_bridge(Shell& shell, const std::shared_ptr<Window>& window) {
  WebKitUserContentManager* content = window->parts().content.get();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         kBridgeWorld);
  const std::string relay = relay_script(shell.invocation_key());
  WebKitUserScript* script = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect_data(
      content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
      G_CALLBACK(on_message), new BridgeLink{&shell, window},
      [](gpointer data, GClosure*) { delete static_cast<BridgeLink*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace quillet::shell
