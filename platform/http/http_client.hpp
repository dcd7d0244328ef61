// A blocking HTTPS client over libcurl: TLS with certificate and host verification, the system's
// proxy variables, no redirects followed, and separate time-outs for connecting, for the reply's
// headers and for its body. It writes no diagnostics of its own, so header values (credentials
// among them) never reach a log.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::http {

struct ClientConfig {
  // Nothing leaves connecting to the headers' time-out alone.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // From the start of a request until the reply's headers have arrived.
  std::chrono::milliseconds headers_timeout{30000};
  // From the end of the headers until the body has arrived whole.
  std::chrono::milliseconds body_timeout{30000};
  std::optional<std::string> user_agent;
  std::size_t max_body_bytes = 1 << 20;
};

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // Whether a reply's body is read at all; only success replies (2xx) ever are.
  bool read_body = true;
};

enum class BodyState {
  kComplete,
  kNotRead,   // not a 2xx reply, or the request asked for no body
  kTimedOut,  // the body did not arrive whole within the body time-out
  kTooLarge,  // more than max_body_bytes
  kBroken,    // the connection failed while the body was being read
};

struct Response {
  long status = 0;
  BodyState body_state = BodyState::kNotRead;
  std::string body;
};

enum class SendFailure {
  kNotSent,  // the request could not be formed (a header value that cannot be sent, a bad URL)
  kNoReply,  // connection, TLS or time-out failure before the reply's headers
};

// Starts reading the system's trust store (libcurl's built-in CA bundle and folder) on a thread
// of its own: parsing a full bundle takes tens of milliseconds, which the first request would
// otherwise wait for. A request made while it is still loading, or after it failed, trusts
// what libcurl loads itself, which is the same store. Later calls do nothing.
void preload_trust_store();

// RFC 9110, section 5.5: visible characters, obs-text, space and tab; no other control byte.
bool is_valid_header_value(std::string_view value);

class Client {
 public:
  // Fails only when libcurl cannot give a handle.
  static std::expected<Client, std::string> build(const ClientConfig& config);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // POSTs the request and waits for the reply. One thread at a time per client.
  std::expected<Response, SendFailure> post(const Request& request);

 private:
  struct Handles;
  explicit Client(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace quillet::http
