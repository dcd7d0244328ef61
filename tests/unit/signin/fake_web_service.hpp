// Starts tests/harness/fake_web_service.py on port 443 of the sandbox's private network (and,
// with a proxy port, a CONNECT proxy beside it) and gives the test its control (what each path
// answers) and its record of requests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "quillet/build_settings.hpp"

extern char** environ;

namespace quillet::signin::testing {

class FakeWebService {
 public:
  // `certs`: a folder with server.pem and server.key to serve in place of the harness's own.
  explicit FakeWebService(int proxy_port = 0, int port = 443, const std::string& certs = {}) {
    std::string pattern = "/tmp/quillet-fake.XXXXXX";
    dir_ = ::mkdtemp(pattern.data());
    set_routes(nlohmann::json::object());
    const std::string script =
        std::string(settings::kSourceDir) + "/tests/harness/fake_web_service.py";
    std::vector<std::string> args = {"/usr/bin/python3",
                                     script,
                                     "--port",
                                     std::to_string(port),
                                     "--log",
                                     log_path(),
                                     "--control",
                                     control_path(),
                                     "--ready",
                                     (dir_ / "ready").string()};
    if (!certs.empty()) {
      args.push_back("--certs");
      args.push_back(certs);
    }
    if (proxy_port != 0) {
      args.push_back("--proxy-port");
      args.push_back(std::to_string(proxy_port));
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (pid_ > 0 && !std::filesystem::exists(dir_ / "ready") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ready_ = pid_ > 0 && std::filesystem::exists(dir_ / "ready");
  }
  FakeWebService(const FakeWebService&) = delete;
  FakeWebService& operator=(const FakeWebService&) = delete;
  ~FakeWebService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool ready() const { return ready_; }

  // Replaces every route: {"/api/sso/ticket": {"status": 200, "body": "..."}, ...}.
  void set_routes(const nlohmann::json& routes) {
    const auto temp = dir_ / "control.tmp";
    std::ofstream(temp) << nlohmann::json{{"routes", routes}}.dump();
    std::filesystem::rename(temp, control_path());
  }

  // Every request since the last clear, in arrival order.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> all;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) {
      auto value = nlohmann::json::parse(line, nullptr, false);
      if (!value.is_discarded()) all.push_back(std::move(value));
    }
    return all;
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> all;
    for (const auto& request : requests()) all.push_back(request.value("path", ""));
    return all;
  }

  void clear_requests() { std::ofstream(log_path(), std::ios::trunc); }

  std::string log_path() const { return (dir_ / "requests.jsonl").string(); }
  std::string control_path() const { return (dir_ / "control.json").string(); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A route answering `status` with `body` at once.
inline nlohmann::json answer(int status, const std::string& body) {
  return {{"status", status}, {"body", body}};
}

// A suite's fixture: one fake web service for the whole suite, each test starting with no
// requests recorded.
template <int kProxyPort = 0>
class FakeWebServiceSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<FakeWebService>(kProxyPort); }
  static void TearDownTestSuite() { service_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(service_->ready());
    service_->clear_requests();
  }

  static inline std::unique_ptr<FakeWebService> service_;
};

}  // namespace quillet::signin::testing
