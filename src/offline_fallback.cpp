#include "src/offline_fallback.hpp"

namespace quillet {

void install_offline_fallback(shell::Window& window, OfflinePageState state) {
  window.on_load_failure([state = std::move(state)](const shell::LoadFailure& failure) {
    // The retry always goes to the start address, whatever address failed.
    return show_offline_page(state, failure.web_error_status);
  });
}

}  // namespace quillet
