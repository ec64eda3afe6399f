#pragma once
// What the 32-bit and the 16-bit calls share: drive names and numbers, the per-process
// hard-error state, the drive handles, and each query's answer before it is laid out.

#include <cstdint>
#include <string>

#include "platform/doscalls/os2_types.h"
#include "platform/machine/machine.h"

namespace volsum::doscalls {

/// The letter of a device name "X:" (either case, nothing after the colon), or 0.
char letterOfDeviceName(const char* name);
/// The letter of a drive number (1 = A:, 0 = the current drive C:), or 0 beyond Z:.
char letterOfDriveNumber(ULONG number);

/// The result code of a machine fault: 0 none, 15 no drive, 21 not ready, else the number a
/// machine file gave.
APIRET resultOf(const machine::Fault& fault);

/// Passes code through; a hard error (21) while pop-ups are on shows the hard-error prompt.
APIRET hardError(APIRET code, char letter);

/// The attach answer of a drive, before layout.
struct AttachAnswer {
  USHORT iType = 0;
  std::string name;  ///< "C:"
  std::string fsd;
  std::string data;
};
/// Answers the attach query for the device name; refreshes the model for "C:".
APIRET queryAttach(const char* deviceName, AttachAnswer& answer);

/// The allocation query of a letter (machine errors passed through hardError).
APIRET queryAllocation(char letter, machine::Geometry& geometry);
/// The label query of a letter: serial and label (at most 11 bytes).
APIRET queryVolser(char letter, ULONG& serial, std::string& label);
/// The removable-media query of a letter: 0 removable, 1 fixed.
APIRET queryRemovable(char letter, BYTE& answer);

/// Opens a drive handle for letter (the 16-bit DosOpen's checks on the drive).
APIRET openDrive(char letter, USHORT& handle);
/// The letter of an open drive handle, or 0.
char letterOfHandle(ULONG handle);
/// Closes a drive handle.
APIRET closeDrive(ULONG handle);

/// Writes the FSALLOCATE fields (18 bytes) and the FSINFO serial and label (17 bytes).
void writeAllocation(BYTE* out, const machine::Geometry& geometry);
void writeVolser(BYTE* out, ULONG serial, const std::string& label);

/// Sets the DosError state; false for bits it does not know.
bool setErrorMode(ULONG flags);
/// Sends a tone to the beep sink.
APIRET beep(ULONG frequency, ULONG duration);

}  // namespace volsum::doscalls
