// The speech commands: the page has text spoken by the desktop's speech-dispatcher, through its
// `spd-say` program, instead of by the browser's own speech.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/bridge/command_call.hpp"

namespace quillet {

// Characters (code points, not bytes) of a text that are passed on to be spoken.
inline constexpr std::size_t kMaxSpokenCharacters = 400;
// These commands run on the event loop, and `spd-say` can hang while it starts the speech
// daemon: every wait for `which` or a cancel ends after this, with the program killed.
inline constexpr std::chrono::milliseconds kSpeechWaitBound{2000};

// What the first `tts_available` of the process found; only it reads and writes this, on the
// event-loop thread, and it never changes afterwards.
struct SpeechBackendCache {
  bool probed = false;
  bool present = false;
};
SpeechBackendCache& speech_backend_cache();

// "spd-say" when `which spd-say` ends with 0 within the bound, else nothing. Looks afresh on
// every call, so the speaking commands see a back-end installed or removed since.
std::optional<std::string_view> speech_backend();

// The page's rate (1 is normal, 2 twice as fast) as spd-say's -100 ..= 100, in 32-bit float
// arithmetic: the rate is held to 0.1 ..= 2, so in practice -90 ..= 100, and 1 gives 0.
int speech_rate_argument(float rate);

// true or false: whether the back-end was there at the first call of the process.
Reply tts_available(CommandCall& call);
// `text`, `lang`, `rate`: cancels what is being spoken and starts speaking the text; null, or
// "no tts backend", or the OS error of a failed start.
Reply tts_speak(CommandCall& call);
// Cancels what is being spoken; always null.
Reply tts_stop(CommandCall& call);

}  // namespace quillet
