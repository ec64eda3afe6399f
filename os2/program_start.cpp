#include "os2/program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os2/platform.h"
#include "os2/pm_program.h"
#include "platform/command/command_line.h"
#include "platform/doscalls/doscalls.h"
#include "platform/loader/loader.h"
#include "platform/pm/device_choice/device_choice.h"
#include "platform/pm/templates/dialog_template.h"
#include "platform/pm/terminal/terminal_device.h"
#include "platform/pm/window_system/desktop.h"
#include "platform/pm/window_system/device.h"
#include "resources/program_resources.h"

namespace volsum::os2 {
namespace {

void beepOnDevice(ULONG hz, ULONG ms) { volsum::pm::ringBell(hz, ms); }

// Refusals of the machine's source (a machine file, another machine's answer) already written
// to stderr.
int gRefusalsReported = 0;

// The desktop says which host volume each letter stands for, what the machine file is, or which
// other machine the drives are and which of its volumes each letter stands for; and, when the
// last version was refused, that the figures are still the last good one's.
void showDriveMap() {
  const volsum::machine::Machine& machine = volsum::doscalls::callsMachine();
  volsum::pm::setDesktopMoreCommand(machine.mapCommand());
  volsum::pm::setDesktopLines(machine.mapLines());
  std::vector<std::string> notice;
  if (!machine.lastRefusal().empty()) {
    notice.push_back("Refused at Refresh; the figures are the last good " +
                     machine.refusedSource() + "'s:");
    notice.push_back(machine.lastRefusal());
  }
  volsum::pm::setDesktopNotice(std::move(notice));
  // The full line goes to stderr too; while the dialog owns that terminal it is held back until
  // the dialog has ended (see StderrHold).
  if (machine.refusals() != gRefusalsReported) {
    gRefusalsReported = machine.refusals();
    std::fprintf(stderr, "%s\n", machine.lastRefusal().c_str());
    std::fflush(stderr);
  }
}

// While the dialog owns the terminal that stderr writes to, whatever is written to stderr (by
// the program or a library) goes to a file of its own instead, and is written to the terminal
// once the dialog has given it back: a line written over the dialog would scroll the screen
// under the curses picture of it.
class StderrHold {
 public:
  StderrHold() {
    struct stat err {};
    struct stat out {};
    if (isatty(STDERR_FILENO) == 0 || fstat(STDERR_FILENO, &err) != 0 ||
        fstat(STDOUT_FILENO, &out) != 0 || err.st_rdev != out.st_rdev) {
      return;  // stderr is not the dialog's terminal: it is written at once
    }
    std::FILE* held = std::tmpfile();
    if (held == nullptr) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fileno(held), STDERR_FILENO) < 0) {
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
      std::fclose(held);
      return;
    }
    held_ = held;
  }
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;
  ~StderrHold() { release(); }

  /// Gives stderr back and writes what was held to it.
  void release() {
    if (held_ == nullptr) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::rewind(held_);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) {
      std::fwrite(buffer, 1, n, stderr);
    }
    std::fflush(stderr);
    std::fclose(held_);
    held_ = nullptr;
  }

 private:
  std::FILE* held_ = nullptr;
  int saved_ = -1;
};

// The PM program's platform: the device chosen, the program's own resources, beeps on that
// device, and the desktop's drive map after every survey, over the process's machine.
Platform programPlatform(volsum::pm::choice::DeviceKind device) {
  Platform platform;
  platform.device = volsum::pm::choice::deviceFactory(device);
  platform.resources = &volsum::resources::volsumProgramResources();
  platform.beep = beepOnDevice;
  platform.afterRefresh = showDriveMap;
  return platform;
}

// The answer to --help: the Linux names of the program and its options.
std::string linuxUsage(const std::string& name) {
  const bool sixteen = name == "volsum16";
  return "Usage: " + name + " [/k | /m] [/S | /A] [/T] [/?]\n" +  //
         "       " + name + " --help | --version\n" +
         "Shows drives C: to Z: (this host's mounts, or the machine VOLSUM_MACHINE names) with\n"
         "their capacity and free space in a dialog: a window on the X display, else on\n"
         "the terminal. Off a terminal, or with /T, it prints the listing as volsumd does.\n" +
         (sixteen ? "The dialog is the 16-bit system's: the same, without the usage gauge.\n"
                  : "") +
         "  /k  sizes in thousands of bytes      /m  sizes in millions of bytes\n"
         "  /S  local and network drives in one list\n"
         "  /A  CD drives too (never counted); implies /S\n"
         "  /T  the listing as plain text on standard output instead of the dialog\n"
         "  /?  the usage lines (any other letter after a slash too)\n"
         "  --help     this text                 --version  the version\n"
         "Options are upper or lower case; an argument without a slash is ignored.\n"
         "drivemap tells which mount is which letter; more in volsum(1).\n";
}

}  // namespace

int startProgram(const char* name, int argc, char** argv) {
  namespace choice = volsum::pm::choice;
  // Asked like any Linux command, it answers before anything else: no dialog, no listing.
  if (const auto option = volsum::command::linuxOption(argc, argv);
      option != volsum::command::LinuxOption::None) {
    return volsum::command::answerLinuxOption(option, name, linuxUsage(name));
  }
  const char* systemSetting = std::getenv("VOLSUM_SYSTEM");
  std::string error;
  // The device matters only to the PM program: the DOS program asked for by name does not
  // look for a display.
  choice::DeviceKind device = choice::DeviceKind::Terminal;
  std::string fallback;
  // Typed at a terminal with the output sent elsewhere (volsum /T | less, volsum > file): the
  // listing is wanted there, so the DOS program prints it even where a display is at hand.
  const bool listingRedirected = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) == 0;
  const std::string_view setting = systemSetting != nullptr ? systemSetting : "";
  // /T asks for the plain listing, which only the DOS program prints: it runs wherever the
  // command was typed, unless VOLSUM_SYSTEM=os2 asks for the dialog by name.
  const bool plainAsked = setting != "os2" && volsum::loader::asksForPlainListing(argc, argv);
  if (setting != "dos" && !plainAsked && (!listingRedirected || setting == "os2")) {
    const std::optional<choice::DevicePlan> plan =
        choice::planDevice(std::getenv("VOLSUM_DEVICE"), std::getenv("DISPLAY"), &error);
    if (!plan) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return 2;
    }
    device = choice::probeDevice(*plan, &fallback);
  }
  std::string whyNot;
  const bool canPresent = !plainAsked && (device == choice::DeviceKind::X11 ||
                                          volsum::pm::TerminalDevice::usable(&whyNot));
  if (!canPresent && !fallback.empty()) whyNot = fallback + ", and " + whyNot;
  const std::optional<volsum::loader::Half> half =
      volsum::loader::chooseHalf(systemSetting, canPresent, whyNot, &error);
  if (!half) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    // A setting that names no system is a usage error; the system asked for by name that cannot
    // start here is not.
    return setting == "os2" ? 1 : 2;
  }
  if (*half == volsum::loader::Half::Dos) {
    // The DOS program within names itself as the program the user typed.
    return volsum::loader::runDosProgram(argc, argv, name, programNameField());
  }
  // A machine file that cannot be used is refused before the dialog takes the terminal.
  if (const std::optional<std::string>& refusal = volsum::doscalls::openCallsMachine()) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 2;
  }
  if (!fallback.empty())
    std::fprintf(stderr, "%s: %s: the terminal shows the dialog\n", name, fallback.c_str());
  installPlatform(programPlatform(device));
  // On X the dialog owns no terminal: stderr is written at once.
  std::optional<StderrHold> hold;
  if (device == choice::DeviceKind::Terminal) hold.emplace();
  const int code = volsumMain(argc, argv);
  if (hold) hold->release();
  const std::string deviceError = choice::deviceError(device);
  if (!deviceError.empty()) {
    std::fprintf(stderr, "%s: cannot show the dialog: %s\n", name, deviceError.c_str());
    return 1;
  }
  return code;
}

}  // namespace volsum::os2
