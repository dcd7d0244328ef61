#include "platform/shell/command_message.hpp"

#include <glib.h>

#include <memory>
#include <new>

#include "platform/bridge/message_text.hpp"
#include "url/url.hpp"

namespace quillet::shell {
namespace {

bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

struct GFreeBytes {
  void operator()(guchar* data) const { g_free(data); }
};

std::expected<CommandMessage, MessageFault> read_command(std::string_view document,
                                                         std::string_view text) {
  if (text.size() > kMaxCommandText || nests_deeper_than(text, kMaxNesting)) {
    return std::unexpected(MessageFault::Invalid);
  }
  Json message = bridge::parse_message_text(text);
  if (!message.is_object()) return std::unexpected(MessageFault::Invalid);
  const auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) {
    return std::unexpected(MessageFault::Invalid);
  }

  CommandMessage read{.document_url = std::string(document),
                      .name = std::move(command->get_ref<std::string&>()),
                      .args = Json::object()};
  if (const auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return std::unexpected(MessageFault::Invalid);
    const auto& encoded = bytes->get_ref<const std::string&>();
    gsize length = 0;
    std::unique_ptr<guchar, GFreeBytes> decoded(g_base64_decode(encoded.c_str(), &length));
    read.args = BytesPayload{std::vector<std::uint8_t>(decoded.get(), decoded.get() + length)};
  } else if (const auto args = message.find("args"); args != message.end()) {
    read.args = std::move(*args);
  }
  return read;
}

}  // namespace

bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Brackets inside a string do not nest; an unterminated one is the parser's to refuse.
      i = bridge::json_string_end(text, i);
      if (i == std::string_view::npos) return false;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::expected<CommandMessage, MessageFault> read_command_message(std::string_view text,
                                                                 std::string_view key) {
  if (key.empty() || text.size() <= key.size() || text[key.size()] != kMessageSeparator ||
      !same_key(text.substr(0, key.size()), key)) {
    return std::unexpected(MessageFault::NotOurs);
  }
  text.remove_prefix(key.size() + 1);
  const std::size_t end_of_address = text.find(kMessageSeparator);
  if (end_of_address == std::string_view::npos) return std::unexpected(MessageFault::Invalid);
  try {
    return read_command(text.substr(0, end_of_address), text.substr(end_of_address + 1));
  } catch (const std::bad_alloc&) {
    return std::unexpected(MessageFault::OutOfMemory);
  }
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = url::parse(a);
  const auto second = url::parse(b);
  return first && second && first->host && second->host && first->scheme == second->scheme &&
         *first->host == *second->host && first->port == second->port;
}

}  // namespace quillet::shell
