#include "src/commands/speech.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/process.hpp"
#include "platform/os/utf8.hpp"
#include "src/dispatch/arguments.hpp"

namespace quillet {
namespace {

constexpr std::string_view kSpeaker = "spd-say";
constexpr std::string_view kNoBackend = "no tts backend";

// spd-say's cancel of everything queued or being spoken. Its output is the user's to see,
// and its outcome does not matter: a failed cancel must not stop a new text.
void cancel_speech() {
  const std::array<std::string, 1> args{"-C"};
  (void)os::run_bounded(kSpeaker, args, os::ChildOutput::inherited, kSpeechWaitBound);
}

// A C-string argument would silently end at the first NUL, and the rest of the text with it.
std::string without_nul(std::string text) {
  std::erase(text, '\0');
  return text;
}

// The first `count` code points of `text`. Page texts arrive as well-formed UTF-8; a stray
// byte would count as one character.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
    auto sequence = os::decode_first_utf8(text.substr(end));
    end += sequence ? sequence->length : 1;
  }
  return text.substr(0, end);
}

// Empty or nothing but Unicode White_Space: nothing to say.
bool is_blank(std::string_view text) {
  while (!text.empty()) {
    auto sequence = os::decode_first_utf8(text);
    if (!sequence || !u_isUWhiteSpace(static_cast<UChar32>(sequence->code_point))) return false;
    text.remove_prefix(sequence->length);
  }
  return true;
}

// The language as spd-say takes it: "fa-IR" and "fa_IR" are both "fa".
std::string_view language_code(std::string_view lang) {
  return lang.substr(0, lang.find_first_of("-_"));
}

}  // namespace

SpeechBackendCache& speech_backend_cache() {
  static SpeechBackendCache cache;
  return cache;
}

std::optional<std::string_view> speech_backend() {
  const std::array<std::string, 1> args{std::string(kSpeaker)};
  auto found = os::run_bounded("which", args, os::ChildOutput::null_device, kSpeechWaitBound);
  if (found && *found == 0) return kSpeaker;
  return std::nullopt;
}

int speech_rate_argument(float rate) {
  // Every step in float, as the page's rate arrives: 0.333 must give -67, 0.99 give -1.
  const float held = std::clamp(rate, 0.1F, 2.0F);
  const float scaled = std::round((held - 1.0F) * 100.0F);
  std::int32_t whole = 0;
  if (std::isnan(scaled)) {
    whole = 0;
  } else if (scaled >= 2147483648.0F) {
    whole = std::numeric_limits<std::int32_t>::max();
  } else if (scaled < -2147483648.0F) {
    whole = std::numeric_limits<std::int32_t>::min();
  } else {
    whole = static_cast<std::int32_t>(scaled);
  }
  return std::clamp<std::int32_t>(whole, -100, 100);
}

Reply tts_available(CommandCall&) {
  SpeechBackendCache& cache = speech_backend_cache();
  if (!cache.probed) {
    cache.present = speech_backend().has_value();
    cache.probed = true;
  }
  return cache.present;
}

Reply tts_speak(CommandCall& call) {
  auto text = read_argument<std::string>(call, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  auto lang = read_argument<std::optional<std::string>>(call, "lang");
  if (!lang) return std::unexpected(std::move(lang.error()));
  auto rate = read_argument<std::optional<float>>(call, "rate");
  if (!rate) return std::unexpected(std::move(rate.error()));

  // Even a blank text learns that there is nothing to speak with.
  auto backend = speech_backend();
  if (!backend) return std::unexpected(std::string(kNoBackend));

  const std::string clean = without_nul(std::move(*text));
  const std::string_view spoken = first_characters(clean, kMaxSpokenCharacters);
  // Nothing to say: not even the cancel runs, so what is being spoken goes on.
  if (is_blank(spoken)) return nullptr;

  cancel_speech();

  std::vector<std::string> args{"-r", std::to_string(speech_rate_argument(rate->value_or(1.0F)))};
  if (lang->has_value()) {
    const std::string language = without_nul(std::move(**lang));
    args.emplace_back("-l");
    args.emplace_back(language_code(language));
  }
  // Everything after this is text, so a text that begins with "-" is spoken, not obeyed.
  args.emplace_back("--");
  args.emplace_back(spoken);
  if (auto started = os::spawn_detached_on_path(*backend, args, os::ChildOutput::null_device);
      !started) {
    return std::unexpected(os::io_error_text(started.error()));
  }
  return nullptr;
}

Reply tts_stop(CommandCall&) {
  if (speech_backend()) cancel_speech();
  return nullptr;
}

}  // namespace quillet
