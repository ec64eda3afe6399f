// drivemap: prints which host volume each drive letter stands for.
#include <cstdio>

#include "platform/machine/drivemap.h"

int main() {
  volsum::machine::HostMachine machine;
  const std::string text = volsum::machine::driveMapText(machine);
  std::fputs(text.c_str(), stdout);
  return 0;
}
