// Stands in for the program when a test starts "another copy" of it: writes the arguments it
// got, one a line, to the file that ARGV_RECORD names, and its parent's process id last.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("ARGV_RECORD");
  if (record == nullptr) return 2;
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  text += "ppid " + std::to_string(::getppid()) + "\n";
  // Written aside and renamed, so a reader never sees half a record.
  std::string partial = std::string(record) + ".partial";
  std::ofstream(partial) << text;
  std::rename(partial.c_str(), record);
  return 0;
}
