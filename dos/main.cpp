// volsumd: the DOS program, surveying the drives through the DOS services stand-in.
#include <csignal>

#include "dos/volsumd_main.h"

int main(int argc, char** argv) {
  // A DOS program knows no broken pipe: output nobody reads any more is lost, and the exit
  // code stays 0 (volsumd /T | head -1).
  std::signal(SIGPIPE, SIG_IGN);
  return volsumdMain(argc, argv);
}
