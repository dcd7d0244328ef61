#include "src/dispatch/own_page.hpp"

#include "src/dispatch/panel_address.hpp"
#include "url/url.hpp"

namespace quillet {
namespace {

// True when `address` is, as written, "https://" and the panel host followed by "/", "?", "#"
// or nothing. The URL parser would then give the scheme "https" and exactly that host: the
// authority ends at that character, holds no "@" or port, and nothing after it can make the
// parse fail. The committed address of a panel page has this form, so the common case needs
// no parse; every other form goes through the parser.
bool is_plain_panel_address(std::string_view address, std::string_view panel_host) {
  constexpr std::string_view kScheme = "https://";
  if (!address.starts_with(kScheme)) return false;
  address.remove_prefix(kScheme.size());
  if (!address.starts_with(panel_host)) return false;
  address.remove_prefix(panel_host.size());
  return address.empty() || address[0] == '/' || address[0] == '?' || address[0] == '#';
}

bool on_panel_host(std::string_view address) {
  if (is_plain_panel_address(address, panel_host())) return true;
  auto page = url::parse(address);
  // Ports are not compared: the capability already refuses a panel page on another port.
  return page && page->scheme == "https" && page->host_text() == panel_host();
}

}  // namespace

bool is_own_page(const CommandCall& call) {
  if (panel_address() == nullptr || !call.caller) return false;
  return call.caller->label() == "main" && on_panel_host(call.caller_document_url);
}

}  // namespace quillet
