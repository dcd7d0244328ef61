#include "src/shell_app.hpp"

namespace quillet {
namespace {

// Command tasks are short; the blocking pool takes the lock-file, vault and HTTPS jobs.
constexpr std::size_t kWorkerThreads = 2;
constexpr std::size_t kBlockingThreads = 4;

}  // namespace

ShellApp::ShellApp() : runtime_(kWorkerThreads, kBlockingThreads) {}

}  // namespace quillet
