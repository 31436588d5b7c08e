// The simulator program: runs a netlist from its command line or under a front end.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: SIM [/check] [/list listfile] [/options options] [/nolist] [/k]\n", stderr);
    return 0;
  }
  std::fprintf(stderr, "*** ERROR *** Cannot run '%s': this build has no netlist reader yet\n", argv[1]);
  return 1;
}
