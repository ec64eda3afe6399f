#pragma once
// The DOS services stand-in: an INT 21h entry for the functions the DOS program calls, answered
// from the machine model, and the INT 24h vector with the critical-error protocol.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/drive_answers.h"
#include "platform/dos/registers.h"
#include "platform/machine/machine.h"

namespace volsum::dos {

/// An interrupt handler: reads and writes the register block of the interrupt.
/// INT 24h gets AH (bit 7 clear: a disk error), AL (drive number, 0 = A:) and DI (error code,
/// 2 = not ready) and answers in AL: 0 Ignore, 1 Retry, 2 Abort, 3 Fail.
using InterruptHandler = void (*)(Registers& r);

/// How the services work out a drive's answers, where a test gives its own rule in place of
/// answersOf (none given: answersOf itself).
using AnswerRule =
    std::function<DriveAnswers(const machine::Drive& drive, const machine::MachineInfo& info)>;

/// One DOS machine over one machine model. The calls that read a disk (AH=4Eh, AX=440Dh,
/// 71A0h, 7303h, AH=36h) raise the critical error (INT 24h) on a drive that is not ready. Answers
/// exactly AH=1Ah, 4Eh, 36h and AX=4408h, 4409h, 440Dh (CX 4866h, 0866h), 5F02h, 7303h, 71A0h;
/// every other call: carry, AX=1.
class DosServices {
 public:
  /// The machine must outlive the services.
  explicit DosServices(machine::Machine& machine, AnswerRule rule = {});

  /// INT 21h: performs the call that AH/AX select on the register block.
  void int21h(Registers& r);

  /// Sets the INT 24h vector; nullptr restores the system's own handler, which shows the
  /// "Abort, Retry, Fail?" prompt on standard error and answers Fail.
  void setCriticalErrorVector(InterruptHandler handler) { criticalVector_ = handler; }
  /// The INT 24h vector; nullptr while the system's own handler is in place.
  InterruptHandler criticalErrorVector() const { return criticalVector_; }
  /// How many times the system's own prompt was shown (a program must never cause it).
  int promptsShown() const { return promptsShown_; }

 private:
  void setDta(Registers& r);
  void findFirst(Registers& r);
  void freeSpace(Registers& r);
  void removable(Registers& r);
  void remote(Registers& r);
  void mediaId(Registers& r);
  void redirection(Registers& r);
  void extendedFree(Registers& r);
  void volumeInformation(Registers& r);

  /// The allocation answer of a drive; a not-ready drive raises the critical error until the
  /// handler stops retrying. Returns the DOS error (0 success, 15h after Ignore/Fail).
  std::uint16_t allocation(char letter, machine::Geometry& geometry);
  /// For the calls that read the disk (find-first, media ID, volume information): true when
  /// the drive is not ready, after the critical error has been raised.
  bool notReady(char letter);
  /// Raises INT 24h for a drive that is not ready; returns the handler's AL.
  std::uint8_t criticalError(char letter);

  /// The answers of a drive of the machine: by answersOf unless a rule was given.
  DriveAnswers answers(const machine::Drive& drive) const {
    return rule_ ? rule_(drive, machine_.info()) : answersOf(drive, machine_.info());
  }

  machine::Machine& machine_;
  AnswerRule rule_;
  std::array<std::uint8_t, 128> defaultDta_{};
  std::uint8_t* dta_;
  InterruptHandler criticalVector_ = nullptr;
  int promptsShown_ = 0;
};

/// The drive letter of a DOS drive number (1 = A:, 0 = the current drive, taken as C:);
/// 0 for a number beyond Z:.
char driveLetterOf(std::uint8_t driveNumber);

}  // namespace volsum::dos
