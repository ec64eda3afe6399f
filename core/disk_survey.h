#pragma once
#include <cstdint>

#include "core/big_size.h"
#include "core/drive_entry.h"
#include "texts/program_texts.h"

inline namespace VOLSUM_PROGRAM {

class SizeCalculator;

/// The application object: totals, drive list, option letters and the shared text buffer.
/// One instance per process (theDiskSurvey); it owns textBuffer and every DriveEntry.
/// Members marked "OS/2" are defined by the PM programs (os2/), "DOS" by the DOS program (dos/),
/// each in its own program's namespace (texts/program.h).
class DiskSurvey {
 public:
  /// Zero totals, empty list, options 0; allocates textBuffer (1024 zero bytes), then decodes
  /// the program's text table in place, its name escapes written as nameField (eight
  /// characters: the program's own, or the PM program's that runs the DOS program within it).
  explicit DiskSurvey(const char* nameField = programNameField);
  /// Releases every drive record (walking from head, tail as cursor), then textBuffer.
  ~DiskSurvey();
  DiskSurvey(const DiskSurvey&) = delete;
  DiskSurvey& operator=(const DiskSurvey&) = delete;

  BigSize grandCapacity;
  BigSize grandFree;
  BigSize localCapacity;
  BigSize localFree;
  BigSize remoteCapacity;
  BigSize remoteFree;

  // Probe work area of the OS/2 survey: the buffers and parameters of the last system query.
  std::uint8_t removableAnswer;  ///< answer byte of the removable-media query; 0 at start
  std::int32_t deviceHandle;     ///< -1 (32-bit build) or the opened drive (16-bit build)
  std::uint8_t attachBuffer[1024];
  std::uint16_t infoLevel;  ///< level of the last file-system information query
  void* infoBuffer;
  std::uint16_t infoBufferSize;
  std::uint16_t attachLevel;
  std::uint32_t dialogWindow;  ///< the main dialog window (a PM window handle)
  std::uint32_t attachLength;
  std::uint32_t* attachLengthPointer;
  std::uint8_t* attachBufferPointer;

  char* textBuffer;          ///< 1024 chars: decoder scratch, then the listing's line
  DriveEntry* head;          ///< first record of the drive list
  DriveEntry* tail;          ///< last record appended; cursor of the survey walks
  char unitMode;             ///< 'B', 'K', 'M'; 0 until an option or the first listing
  char allDrives;            ///< 'A' with option /A
  char singleList;           ///< 'S': local and remote drives in one list
  std::uint8_t remoteCount;  ///< counted remote drives

  // The DOS program's additions.
  std::uint16_t plainOutput;   ///< 1 with option /T
  std::uint16_t colourOutput;  ///< set when the listing starts
  std::uint16_t savedTextColour;
  std::uint32_t savedBackColour;
  const char* nameField;  ///< the program-name field of the texts ("VOLSUMD ", "VOLSUM  " …)

  /// Reads /k /m /S /A (and /T in the DOS program); 0 when every argument was read, 1 when
  /// the usage lines were printed (parsing stops there).
  std::int32_t parseOptions(int argc, char** argv);
  /// Writes texts 297 … 312 to standard output, each with "%s"; the program name's padding
  /// is left out where a blank follows it.
  void printUsage();
  /// Rewrites a right-justified decimal text in place into the 13-character size cell.
  /// Always returns 0.
  std::int32_t groupThousands(char* text);
  /// Decodes every entry of the table in place, once; uses textBuffer as scratch.
  void decodeTextTable(TextTable* table);

  // OS/2 survey (os2/).
  void surveyDrives();
  std::int32_t queryAttach(int i, DriveEntry* entry);
  std::int32_t queryRemovable(int i, DriveEntry* entry);
  std::int32_t queryAllocation(int i, DriveEntry* entry);
  /// OS/2: fills the main dialog's headers, list box and grand-total line.
  void buildListing();

  // DOS survey and output (dos/).
  std::uint16_t probeRemovable(int i, DriveEntry* entry);
  std::uint16_t probeFreeSpace(int i, DriveEntry* entry);
  void probeDriveIdentity(int i, DriveEntry* entry);
  void printListing();
};

/// The process-wide pointers kept by the main function.
extern DiskSurvey* theDiskSurvey;
extern SizeCalculator* theSizeCalculator;

/// Whether this program accepts /T (the DOS program); defined with the program's text table.
extern const bool programAcceptsPlainOption;

}  // namespace VOLSUM_PROGRAM
