#include "platform/http/http_client.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace quillet::http {
namespace {

// Upper bound of one wait inside a transfer, so the time-outs are checked this often.
constexpr int kPollSliceMillis = 50;

using Clock = std::chrono::steady_clock;

void ensure_curl_initialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The trust store read ahead of the first request. Never freed: connections of any client may
// hold it until the process ends.
class PreloadedTrust {
 public:
  static PreloadedTrust& instance() {
    static auto* trust = new PreloadedTrust;
    return *trust;
  }

  void start() {
    std::call_once(started_, [this] {
      {
        std::lock_guard lock(mutex_);
        requested_ = true;
      }
      try {
        std::thread([this] { finish(load()); }).detach();
      } catch (const std::system_error&) {
        finish(nullptr);  // no thread: each request loads the store as libcurl always does
      }
    });
  }

  // The store once it is loaded; nullptr while it loads, when it failed or was never started.
  // Waits for it at most `bound`, far less than reading it again would take.
  X509_STORE* get(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    if (!requested_) return nullptr;
    loaded_.wait_for(lock, bound, [this] { return store_.has_value(); });
    return store_.value_or(nullptr);
  }

 private:
  // libcurl's own defaults, so that a preloaded store trusts exactly what it would.
  static X509_STORE* load() {
    ensure_curl_initialized();
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return nullptr;
    char* bundle = nullptr;
    char* folder = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder);
    const std::string bundle_path = bundle ? bundle : "";
    const std::string folder_path = folder ? folder : "";
    curl_easy_cleanup(easy);
    // Without a bundle libcurl refuses to connect; leave that verdict to it.
    if (bundle_path.empty()) return nullptr;
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    bool loaded = X509_STORE_load_file(store, bundle_path.c_str()) == 1;
    if (loaded && !folder_path.empty()) {
      loaded = X509_STORE_load_path(store, folder_path.c_str()) == 1;
    }
    if (!loaded) {
      X509_STORE_free(store);
      return nullptr;
    }
    return store;
  }

  void finish(X509_STORE* store) {
    {
      std::lock_guard lock(mutex_);
      store_ = store;
    }
    loaded_.notify_all();
  }

  std::once_flag started_;
  std::mutex mutex_;
  bool requested_ = false;
  std::condition_variable loaded_;
  std::optional<X509_STORE*> store_;
};

// How long a request waits for a store that is still loading before it loads its own.
constexpr std::chrono::milliseconds kTrustWait{250};

CURLcode use_preloaded_store(CURL*, void* ssl_ctx, void* store) {
  auto* trusted = static_cast<X509_STORE*>(store);
  if (X509_STORE_up_ref(trusted) != 1) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), trusted);
  return CURLE_OK;
}

bool is_token_char(unsigned char ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
    return true;
  }
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(ch)) != std::string_view::npos;
}

bool is_valid_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
    return is_token_char(static_cast<unsigned char>(ch));
  });
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What the callbacks learn during one transfer.
struct Transfer {
  CURL* easy = nullptr;
  bool read_body = true;
  std::size_t max_body_bytes = 0;
  bool headers_done = false;
  Clock::time_point headers_done_at{};
  long status = 0;
  bool too_large = false;
  std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  long status = 0;
  curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return length;  // an interim reply; the real one follows
  transfer->status = status;
  transfer->headers_done = true;
  transfer->headers_done_at = Clock::now();
  const bool success = status >= 200 && status <= 299;
  // Stopping here leaves the body unread: a value other than `length` aborts the transfer.
  if (!transfer->read_body || !success) return 0;
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->body.size() + length > transfer->max_body_bytes) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, length);
  return length;
}

}  // namespace

void preload_trust_store() { PreloadedTrust::instance().start(); }

struct Client::Handles {
  ClientConfig config;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  ~Handles() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

std::expected<Client, std::string> Client::build(const ClientConfig& config) {
  ensure_curl_initialized();
  auto handles = std::make_unique<Handles>();
  handles->config = config;
  handles->multi = curl_multi_init();
  handles->easy = curl_easy_init();
  if (handles->multi == nullptr || handles->easy == nullptr) {
    return std::unexpected(std::string("libcurl gave no handle"));
  }
  return Client(std::move(handles));
}

Client::Client(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::expected<Response, SendFailure> Client::post(const Request& request) {
  // The headers' time-out counts from here, any wait for the trust store included.
  const auto started = Clock::now();
  const ClientConfig& config = handles_->config;
  CURL* easy = handles_->easy;
  curl_easy_reset(easy);

  Slist headers;
  auto append = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)headers.release();
    headers.reset(grown);
    return true;
  };
  for (const auto& header : request.headers) {
    if (!is_valid_header_name(header.name) || !is_valid_header_value(header.value)) {
      return std::unexpected(SendFailure::kNotSent);
    }
    if (!append(header.name + ": " + header.value)) return std::unexpected(SendFailure::kNotSent);
  }
  // No "Expect: 100-continue" round trip before the body.
  if (!append("Expect:")) return std::unexpected(SendFailure::kNotSent);

  Transfer transfer;
  transfer.easy = easy;
  transfer.read_body = request.read_body;
  transfer.max_body_bytes = config.max_body_bytes;

  bool options_ok = true;
  auto set = [&options_ok](CURLcode code) { options_ok = options_ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  // The threaded resolver has no time-out of its own, and taking the handle off the multi handle
  // would join its thread: a name server that never answers would hold the call past every
  // bound below. With this, a resolver that is still waiting is left to end by itself.
  set(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
  // Through a proxy's tunnel, the proxy's own answer to CONNECT would otherwise reach on_header
  // and be taken for the reply.
  set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
  set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size())));
  set(curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()));
  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  if (config.connect_timeout) {
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(config.connect_timeout->count())));
  }
  if (config.user_agent) set(curl_easy_setopt(easy, CURLOPT_USERAGENT, config.user_agent->c_str()));
  // The store read ahead stands in for libcurl's own reading of the same files; where the
  // callback is not available, libcurl reads them as usual.
  if (X509_STORE* store = PreloadedTrust::instance().get(kTrustWait);
      store != nullptr &&
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, use_preloaded_store) == CURLE_OK) {
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, store));
    set(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
    set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  }
  if (!options_ok) return std::unexpected(SendFailure::kNotSent);

  if (curl_multi_add_handle(handles_->multi, easy) != CURLM_OK) {
    return std::unexpected(SendFailure::kNotSent);
  }
  bool timed_out = false;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(handles_->multi, &running) != CURLM_OK) break;
    if (running == 0) break;
    const auto now = Clock::now();
    const auto deadline = transfer.headers_done ? transfer.headers_done_at + config.body_timeout
                                                : started + config.headers_timeout;
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int wait = static_cast<int>(std::clamp<long long>(left.count() + 1, 1, kPollSliceMillis));
    curl_multi_poll(handles_->multi, nullptr, 0, wait, nullptr);
  }
  CURLcode result = CURLE_OK;
  bool finished = false;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(handles_->multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      result = message->data.result;
      finished = true;
    }
  }
  curl_multi_remove_handle(handles_->multi, easy);

  if (!transfer.headers_done) return std::unexpected(SendFailure::kNoReply);
  Response response;
  response.status = transfer.status;
  const bool success = transfer.status >= 200 && transfer.status <= 299;
  if (!request.read_body || !success) {
    response.body_state = BodyState::kNotRead;
  } else if (transfer.too_large) {
    response.body_state = BodyState::kTooLarge;
  } else if (timed_out) {
    response.body_state = BodyState::kTimedOut;
  } else if (!finished || result != CURLE_OK) {
    response.body_state = BodyState::kBroken;
  } else {
    response.body_state = BodyState::kComplete;
    response.body = std::move(transfer.body);
  }
  return response;
}

}  // namespace quillet::http
