#include "os2/program_start.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "os2/pm_program.h"
#include "platform/doscalls/doscalls.h"
#include "platform/loader/loader.h"
#include "platform/pm/desktop.h"
#include "platform/pm/device.h"
#include "platform/pm/dialog_template.h"
#include "platform/pm/terminal_device.h"
#include "platform/pm/x11/device_choice.h"
#include "resources/program_resources.h"

namespace volsum::os2 {
namespace {

void beepOnDevice(ULONG hz, ULONG ms) { volsum::pm::ringBell(hz, ms); }

// The desktop says which host volume each letter stands for, or what the machine file is.
void showDriveMap() { volsum::pm::setDesktopLines(volsum::doscalls::callsMachineLines()); }

}  // namespace

int startProgram(const char* name, int argc, char** argv) {
  namespace x11 = volsum::pm::x11;
  const char* systemSetting = std::getenv("VOLSUM_SYSTEM");
  std::string error;
  // The device matters only to the PM program: the DOS program asked for by name does not
  // look for a display.
  x11::DeviceKind device = x11::DeviceKind::Terminal;
  std::string fallback;
  // Typed at a terminal with the output sent elsewhere (volsum /T | less, volsum > file): the
  // listing is wanted there, so the DOS program prints it even where a display is at hand.
  const bool listingRedirected = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) == 0;
  const std::string_view setting = systemSetting != nullptr ? systemSetting : "";
  // /T asks for the plain listing, which only the DOS program prints: it runs wherever the
  // command was typed, unless VOLSUM_SYSTEM=os2 asks for the dialog by name.
  const bool plainAsked = setting != "os2" && volsum::loader::asksForPlainListing(argc, argv);
  if (setting != "dos" && !plainAsked && (!listingRedirected || setting == "os2")) {
    const std::optional<x11::DevicePlan> plan =
        x11::planDevice(std::getenv("VOLSUM_DEVICE"), std::getenv("DISPLAY"), &error);
    if (!plan) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return 2;
    }
    device = x11::probeDevice(*plan, &fallback);
  }
  std::string whyNot;
  const bool canPresent = !plainAsked && (device == x11::DeviceKind::X11 ||
                                          volsum::pm::TerminalDevice::usable(&whyNot));
  if (!canPresent && !fallback.empty()) whyNot = fallback + ", and " + whyNot;
  const std::optional<volsum::loader::Part> part =
      volsum::loader::choosePart(systemSetting, canPresent, whyNot, &error);
  if (!part) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    // A setting that names no system is a usage error; the system asked for by name that cannot
    // start here is not.
    return setting == "os2" ? 1 : 2;
  }
  if (*part == volsum::loader::Part::Dos) return volsum::loader::runDosProgram(argc, argv);
  // A machine file that cannot be used is refused before the dialog takes the terminal.
  if (const std::optional<std::string>& refusal = volsum::doscalls::openCallsMachine()) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 2;
  }
  if (!fallback.empty())
    std::fprintf(stderr, "%s: %s: the terminal shows the dialog\n", name, fallback.c_str());
  x11::installDevice(device);
  volsum::pm::setProgramResources(&volsum::resources::volsumProgramResources());
  volsum::doscalls::setBeepSink(beepOnDevice);
  setRefreshObserver(showDriveMap);
  const int code = volsumMain(argc, argv);
  const std::string deviceError = x11::deviceError(device);
  if (!deviceError.empty()) {
    std::fprintf(stderr, "%s: cannot show the dialog: %s\n", name, deviceError.c_str());
    return 1;
  }
  return code;
}

}  // namespace volsum::os2
