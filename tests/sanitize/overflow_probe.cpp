// Adds one to the number on its command line. With the largest int that is a
// signed overflow, which the Windows build (UBSan in trap mode) must stop with
// an illegal instruction instead of wrapping around.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: overflow_probe NUMBER\n");
    return 2;
  }
  const int value = std::atoi(argv[1]);
  std::printf("adding 1 to %d\n", value);
  std::fflush(stdout);
  const int sum = value + 1;
  std::printf("sum %d: no trap\n", sum);
  return 0;
}
