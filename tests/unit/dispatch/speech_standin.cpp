// Stands in for `which` and `spd-say` (by the name it is started under) in the speech tests.
// Appends one JSON line per start to $SPEECH_STANDIN_DIR/log: its name, arguments, where its
// three standard streams lead, and its process ids. The test steers it with files in that
// folder: "hang-<name>" makes it sleep for a long time after recording; as `which`, it ends
// with 0 when the folder holds a file by the name it was asked about.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string link_of(int fd) {
  char target[4096];
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "(closed)" : std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("SPEECH_STANDIN_DIR");
  if (dir == nullptr) return 2;
  std::string name = argv[0];
  name = name.substr(name.rfind('/') + 1);

  nlohmann::json record;
  record["program"] = name;
  record["args"] = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) record["args"].push_back(argv[i]);
  record["stdin"] = link_of(0);
  record["stdout"] = link_of(1);
  record["stderr"] = link_of(2);
  record["pid"] = ::getpid();
  record["ppid"] = ::getppid();
  record["pgid"] = ::getpgrp();
  const std::string line =
      record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // One append a start, so that records of processes running side by side never interleave.
  const std::string log = std::string(dir) + "/log";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 3;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);

  if (::access((std::string(dir) + "/hang-" + name).c_str(), F_OK) == 0) ::sleep(60);
  if (name == "which") {
    if (argc < 2) return 1;
    return ::access((std::string(dir) + "/" + argv[1]).c_str(), F_OK) == 0 ? 0 : 1;
  }
  return 0;
}
