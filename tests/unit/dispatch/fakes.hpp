// Stand-ins for the GTK layer: a web view that counts its window's shows and a reply channel
// that records what the command answered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/command_call.hpp"

namespace quillet::testing {

class FakeWebView : public CallingWebView {
 public:
  explicit FakeWebView(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  std::expected<void, std::string> show_window() override {
    std::lock_guard lock(mutex_);
    ++shows_;
    return show_result_;
  }

  void fail_show(std::string text) { show_result_ = std::unexpected(std::move(text)); }
  int shows() const {
    std::lock_guard lock(mutex_);
    return shows_;
  }

 private:
  std::string label_;
  mutable std::mutex mutex_;
  std::expected<void, std::string> show_result_;
  int shows_ = 0;
};

// Every answer the channels made from one record, in order, with the thread that made each.
class ReplyRecord {
 public:
  void add(Reply reply) {
    {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      threads_.push_back(std::this_thread::get_id());
    }
    changed_.notify_all();
  }
  // Waits, at most `bound`, for `count` replies; gives the replies there are then.
  std::vector<Reply> wait_for(std::size_t count,
                              std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return replies_.size() >= count; });
    return replies_;
  }
  std::vector<Reply> replies() {
    std::lock_guard lock(mutex_);
    return replies_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reply> replies_;
  std::vector<std::thread::id> threads_;
};

class RecordingReply : public ReplyChannel {
 public:
  explicit RecordingReply(std::shared_ptr<ReplyRecord> record) : record_(std::move(record)) {}
  void ok(Json value) override { record_->add(std::move(value)); }
  void error(std::string text) override { record_->add(std::unexpected(std::move(text))); }

 private:
  std::shared_ptr<ReplyRecord> record_;
};

inline constexpr const char* kPanelPage = "https://quillet.kelbo.example/app/quillet";

struct CallSetup {
  std::string name;
  Json args = Json::object();
  std::shared_ptr<CallingWebView> caller = std::make_shared<FakeWebView>("main");
  std::string document{};  // the sending document's address; none unless given
  std::shared_ptr<AppHandle> app = nullptr;
};

inline CommandCall make_call(CallSetup setup, const std::shared_ptr<ReplyRecord>& record) {
  CommandCall call;
  call.name = std::move(setup.name);
  call.args = std::move(setup.args);
  call.caller = std::move(setup.caller);
  call.caller_document_url = std::move(setup.document);
  call.app = std::move(setup.app);
  call.reply = std::make_unique<RecordingReply>(record);
  return call;
}

inline std::string text_of(const Reply& reply) {
  return reply ? "ok " + reply->dump() : "error " + reply.error();
}

}  // namespace quillet::testing
