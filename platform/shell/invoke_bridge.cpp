// The invoke bridge: page messages that carry this run's key become command calls; their one
// reply goes back to the page's promise.
#include <atomic>
#include <cstdio>

#include "platform/bridge/message_text.hpp"
#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

// The script message handler the global page API posts to.
constexpr char kHandlerName[] = "kelboShell";

bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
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

  std::optional<std::string> current_url() const override {
    auto read = [this]() -> std::optional<std::string> {
      const auto window = window_.lock();
      if (!window || !window->alive()) return std::nullopt;
      return window->committed_url();
    };
    auto answer = shell_.post_and_wait(read);
    return answer ? std::move(*answer) : std::nullopt;
  }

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

// True when `text` begins as the page API begins its messages: `{"key":"<this run's key>"`.
bool has_key_prefix(std::string_view text, const Shell& shell) {
  constexpr std::string_view kOpening = R"({"key":")";
  if (!text.starts_with(kOpening)) return false;
  text.remove_prefix(kOpening.size());
  const std::string& key = shell.invocation_key();
  return text.size() > key.size() && same_key(text.substr(0, key.size()), key) &&
         text[key.size()] == '"';
}

struct BridgeLink {
  Shell* shell;
  std::weak_ptr<Window> window;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* link = static_cast<BridgeLink*>(data);
  Shell& shell = *link->shell;
  const auto window = link->window.lock();
  if (!window) return FALSE;

  Json message;
  bool keyed_but_unreadable = false;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    message = bridge::parse_message_text(text.get());
    // The page API writes the key first. A text of its own that does not parse (a lone
    // surrogate in the arguments, which JSON.stringify escapes and JSON forbids) is answered.
    keyed_but_unreadable = message.is_discarded() && has_key_prefix(text.get(), shell);
  }
  if (keyed_but_unreadable) {
    PageReply(reply, jsc_value_get_context(value), std::string()).error("invalid command message");
    return TRUE;
  }
  const auto key = message.is_object() ? message.find("key") : message.end();
  if (key == message.end() || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), shell.invocation_key())) {
    // No reply: the page's promise resolves with nothing, and nothing beyond this check runs.
    std::fprintf(stderr,
                 "[kelbo-shell] dropped a command message without this run's invocation key "
                 "(window `%s`)\n",
                 window->label().c_str());
    return FALSE;
  }

  // From here on the message is the page API's own, and it gets exactly one reply.
  const auto command = message.find("cmd");
  const bool named = command != message.end() && command->is_string();
  auto channel = std::make_unique<PageReply>(reply, jsc_value_get_context(value),
                                             named ? command->get<std::string>() : std::string());
  if (!named) {
    channel->error("invalid command message");
    return TRUE;
  }

  CommandCall call;
  call.name = command->get<std::string>();
  if (const auto bytes = message.find("bytes"); bytes != message.end() && bytes->is_string()) {
    gsize length = 0;
    const auto& text = bytes->get_ref<const std::string&>();
    std::unique_ptr<guchar, GFree> decoded(g_base64_decode(text.c_str(), &length));
    call.args = BytesPayload{std::vector<std::uint8_t>(decoded.get(), decoded.get() + length)};
  } else if (const auto args = message.find("args"); args != message.end()) {
    call.args = std::move(*args);
  } else {
    call.args = Json::object();
  }
  call.caller = std::make_shared<WebViewCaller>(shell, window);
  // A document that is no caller has no address: admission then refuses every command.
  call.caller_document_url = window->calls_refused() ? "" : window->committed_url().value_or("");
  call.reply = std::move(channel);

  if (const auto& handler = shell.settings().on_command) {
    handler(std::move(call));
  } else {
    call.reply->error("Command " + call.name + " not found");
  }
  return TRUE;
}

}  // namespace

void connect_invoke_bridge(Shell& shell, const std::shared_ptr<Window>& window) {
  WebKitUserContentManager* content = window->parts().content.get();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect_data(
      content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
      G_CALLBACK(on_message), new BridgeLink{&shell, window},
      [](gpointer data, GClosure*) { delete static_cast<BridgeLink*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace quillet::shell
