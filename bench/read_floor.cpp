// The in-process floor of the whole-program benchmark: every file named read
// TIMES times with read(2) into one page-aligned buffer of 1 MiB, as the
// suite's reader does, and nothing else done with it.
//
//   read_floor TIMES FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_floor TIMES FILE...\n");
    return 2;
  }
  constexpr std::size_t Size = std::size_t{1} << 20;
  std::unique_ptr<char, decltype(&std::free)> buffer(
      static_cast<char*>(std::aligned_alloc(4096, Size)), &std::free);
  if (!buffer) return 1;
  const int times = std::atoi(argv[1]);
  unsigned long total = 0;
  for (int t = 0; t < times; ++t) {
    for (int i = 2; i < argc; ++i) {
      const int fd = open(argv[i], O_RDONLY);
      if (fd < 0) return 1;
      for (ssize_t got; (got = read(fd, buffer.get(), Size)) > 0;)
        total += static_cast<unsigned long>(got);
      close(fd);
    }
  }
  return total > 0 ? 0 : 1;
}
