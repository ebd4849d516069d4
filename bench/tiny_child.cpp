// The smallest programs a trial can run, so that a benchmark measures the
// tool and not the programs: a generator writing a short input, and a
// program copying it to the output file; and the same two with standard
// streams (print_gen, cat). Chosen by kChildName
// (cmake/ChildPrograms.cmake).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

extern const char kChildName[];

int main() {
  char buffer[256];
  const char text[] = "3\n1 2 3\n";
  if (std::strcmp(kChildName, "print_gen") == 0)
    return write(1, text, sizeof text - 1) == sizeof text - 1 ? 0 : 1;
  if (std::strcmp(kChildName, "cat") == 0) {
    ssize_t n;
    while ((n = read(0, buffer, sizeof buffer)) > 0) {
      if (write(1, buffer, static_cast<size_t>(n)) != n) return 1;
    }
    return 0;
  }
  if (std::strcmp(kChildName, "gen") == 0) {
    const int out = open("input.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return write(out, text, sizeof text - 1) == sizeof text - 1 ? 0 : 1;
  }
  const int in = open("input.txt", O_RDONLY);
  const int out = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ssize_t n;
  while ((n = read(in, buffer, sizeof buffer)) > 0) {
    if (write(out, buffer, static_cast<size_t>(n)) != n) return 1;
  }
  return 0;
}
