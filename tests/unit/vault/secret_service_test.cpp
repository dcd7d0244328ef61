// Runs against a real Secret Service: the harness's unlocked gnome-keyring on a private session
// bus; the suites named Locked and NoService are run as tests of their own (see CMakeLists.txt),
// since each changes the bus or the keyring for the rest of the process.
#include "platform/vault/secret_service.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/process.hpp"
#include "quillet/build_settings.hpp"
#include "tests/unit/signin/secret_text.hpp"

namespace quillet::vault {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

EntryName test_name(const std::string& service) {
  return {std::string(settings::kVaultSchema), service, std::string(settings::kVaultAccount)};
}

std::string run(std::vector<std::string> args) {
  const std::string program = args.front();
  args.erase(args.begin());
  auto output = os::run_and_capture(program, args, 10s);
  if (!output) return "<failed to run " + program + ">";
  return output->stdout_bytes;
}

TEST(SecretService, StoresReplacesReadsAndDeletes) {
  const auto name = test_name("example.kelbo.test.roundtrip");
  ASSERT_TRUE(delete_secret(name).has_value());
  auto absent = get_secret(name);
  ASSERT_TRUE(absent.has_value()) << absent.error();
  EXPECT_FALSE(absent->has_value());

  ASSERT_TRUE(set_secret(name, "label", "first").has_value());
  ASSERT_TRUE(set_secret(name, "label", "second \xC3\xA9").has_value());
  auto stored = get_secret(name);
  ASSERT_TRUE(stored.has_value()) << stored.error();
  ASSERT_TRUE(stored->has_value());
  EXPECT_TRUE(signin::testing::same_secret(**stored, "second \xC3\xA9"));

  auto deleted = delete_secret(name);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_TRUE(*deleted);
  deleted = delete_secret(name);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_FALSE(*deleted);
  EXPECT_FALSE(get_secret(name)->has_value());
}

// The entry's naming is what the maker's other Linux shells look for: the generic schema, the
// attributes `service` and `account`, the default collection, the text as the secret.
TEST(SecretService, EntryIsNamedForOtherClients) {
  const auto name = test_name("example.kelbo.test.naming");
  ASSERT_TRUE(set_secret(name, "label", "record text").has_value());
  EXPECT_EQ(run({"secret-tool", "lookup", "service", name.service, "account", name.account}),
            "record text");
  const auto listing = run({"secret-tool", "search", "--all", "service", name.service});
  // The listing shows the secrets too, so it stays out of the failure message.
  EXPECT_NE(listing.find("schema = org.freedesktop.Secret.Generic"), std::string::npos);

  // And what another client stores under these names is read back.
  const auto other = test_name("example.kelbo.test.other-client");
  ASSERT_TRUE(os::run_and_capture(
                  "/bin/sh",
                  std::vector<std::string>{"-c",
                                           "printf 'from elsewhere' | secret-tool store --label=x "
                                           "service " +
                                               other.service + " account shared"},
                  10s)
                  .has_value());
  auto read = get_secret(other);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_TRUE(signin::testing::same_secret(**read, "from elsewhere"));
  // Replacing it leaves one entry, ours.
  ASSERT_TRUE(set_secret(other, "label", "ours").has_value());
  EXPECT_EQ(run({"secret-tool", "lookup", "service", other.service, "account", "shared"}), "ours");
  const auto after = run({"secret-tool", "search", "--all", "service", other.service});
  EXPECT_EQ(after.find("from elsewhere"), std::string::npos);
  (void)delete_secret(name);
  (void)delete_secret(other);
}

// A child process that is ended and reaped however the test leaves.
struct Child {
  explicit Child(pid_t forked) : pid(forked) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid;
};

void expect_every_call_fails_in_time(const EntryName& name) {
  const auto bound = kCallTimeout + 1500ms;
  auto started = Clock::now();
  auto got = get_secret(name);
  EXPECT_FALSE(got.has_value()) << "a failing vault must not read as no entry";
  EXPECT_LT(Clock::now() - started, bound);

  started = Clock::now();
  EXPECT_FALSE(set_secret(name, "label", "x").has_value());
  EXPECT_LT(Clock::now() - started, bound);

  started = Clock::now();
  EXPECT_FALSE(delete_secret(name).has_value());
  EXPECT_LT(Clock::now() - started, bound);
}

// A locked collection answers lookups with nothing, and unlocking would ask a person.
TEST(Locked, IsAFailureAndNeverAPrompt) {
  const auto name = test_name("example.kelbo.test.locked");
  ASSERT_TRUE(set_secret(name, "label", "kept").has_value());
  const auto path = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                         "--object-path", "/org/freedesktop/secrets", "--method",
                         "org.freedesktop.Secret.Service.ReadAlias", "default"});
  const auto start = path.find("'/");
  ASSERT_NE(start, std::string::npos) << path;
  const auto collection = path.substr(start + 1, path.find('\'', start + 1) - start - 1);
  run({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
       "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
       "['" + collection + "']"});
  expect_every_call_fails_in_time(name);
}

// A bus on which nothing provides, or can be started as, the Secret Service; then one on which
// the service's name is owned by something that never answers.
TEST(NoService, MissingOrSilentIsAFailure) {
  char dir_pattern[] = "/tmp/quillet-bus.XXXXXX";
  ASSERT_NE(::mkdtemp(dir_pattern), nullptr);
  const std::filesystem::path dir = dir_pattern;
  std::ofstream(dir / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir="
      << dir.string()
      << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  Child daemon(::fork());
  ASSERT_GE(daemon.pid, 0);
  if (daemon.pid == 0) {
    ::dup2(out[1], 1);
    const std::string config = "--config-file=" + (dir / "bus.conf").string();
    ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--print-address", "--nofork",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string address;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') address += ch;
  ::close(out[0]);
  ASSERT_FALSE(address.empty());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  expect_every_call_fails_in_time(test_name("example.kelbo.test.none"));

  // Now something owns the Secret Service's name but never answers (it runs no main loop, so
  // calls to it just queue): every call still ends at its bound.
  Child silent(::fork());
  ASSERT_GE(silent.pid, 0);
  if (silent.pid == 0) {
    ::execl("/usr/bin/python3", "python3", "-c",
            "import dbus, time\n"
            "bus = dbus.SessionBus()\n"
            "bus.request_name('org.freedesktop.secrets')\n"
            "time.sleep(120)\n",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto waited = os::run_and_capture(
      "gdbus",
      std::vector<std::string>{"wait", "--session", "--timeout", "10", "org.freedesktop.secrets"},
      15s);
  ASSERT_TRUE(waited.has_value() && waited->exit_status == 0);
  expect_every_call_fails_in_time(test_name("example.kelbo.test.silent"));
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace quillet::vault
