/*
 * Sets up and tears down the survey object, reads its option letters and prints the usage lines.
 * Construction decodes the program's text table in place, so the lines printUsage fetches later
 * are already readable. parseOptions records its choices in members that the listing code reads,
 * and hands over to printUsage at the first letter it rejects.
 */
#include "core/disk_survey.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "texts/text_codec.h"

inline namespace VOLSUM_PROGRAM {

DiskSurvey* theDiskSurvey = nullptr;
SizeCalculator* theSizeCalculator = nullptr;

namespace {
constexpr std::size_t kTextBufferSize = 1024;
}

DiskSurvey::DiskSurvey(const char* field)
    : removableAnswer(0),
      deviceHandle(-1),
      attachBuffer{},
      infoLevel(0),
      infoBuffer(nullptr),
      infoBufferSize(0),
      attachLevel(0),
      dialogWindow(0),
      attachLength(0),
      attachLengthPointer(nullptr),
      attachBufferPointer(nullptr),
      textBuffer(new char[kTextBufferSize]()),
      head(nullptr),
      tail(nullptr),
      unitMode(0),
      allDrives(0),
      singleList(0),
      remoteCount(0),
      plainOutput(0),
      colourOutput(0),
      savedTextColour(0),
      savedBackColour(0),
      nameField(field) {
  decodeTextTable(&programTextTable);
}

void DiskSurvey::decodeTextTable(TextTable* table) {
  volsum::texts::decodeTable(table, textBuffer, nameField);
}

DiskSurvey::~DiskSurvey() {
  // The next pointer is read before the delete, since the record holding it is gone afterwards.
  tail = head;
  while (tail != nullptr) {
    DriveEntry* next = tail->next;
    delete tail;
    tail = next;
  }
  head = nullptr;
  delete[] textBuffer;
  textBuffer = nullptr;
}

std::int32_t DiskSurvey::parseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Arguments without a leading slash are skipped silently; a lone "/" reaches default and
    // prints the usage. Only the letter after the slash counts, so "/kx" acts as "/k".
    if (arg == nullptr || arg[0] != '/') continue;
    switch (arg[1]) {
      case 'K':
      case 'k':
        unitMode = 'K';
        break;
      case 'M':
      case 'm':
        unitMode = 'M';
        break;
      case 'S':
      case 's':
        singleList = 'S';
        break;
      case 'A':
      case 'a':
        allDrives = 'A';
        singleList = 'S';
        break;
      case 'T':
      case 't':
        if (programAcceptsPlainOption) {
          plainOutput = 1;
          break;
        }
        printUsage();
        return 1;
      default:
        printUsage();
        return 1;
    }
  }
  return 0;
}

void DiskSurvey::printUsage() {
  // The program-name field is padded to eight characters; before a blank its padding is left
  // out, so that every program's name stands one blank from what follows ("VOLSUMD [/k").
  const std::string_view field = nameField;
  // "VOLSUM  " gives 5 + 1 = 6 characters; an all-blank field gives npos + 1 = 0, an empty name.
  const std::string_view name = field.substr(0, field.find_last_not_of(' ') + 1);
  for (int n = textid::kUsageFirst; n <= textid::kUsageLast; ++n) {
    std::string line = text(n);
    if (name.size() < field.size()) {
      std::string padded(field);
      padded += ' ';
      // For "VOLSUM  ", nine characters shrink to seven, and the search resumes just past them.
      for (std::size_t at = line.find(padded); at != std::string::npos;
           at = line.find(padded, at + name.size() + 1)) {
        line.replace(at, padded.size(), std::string(name) + ' ');
      }
    }
    std::printf("%s", line.c_str());
  }
  std::fflush(stdout);
}

}  // namespace VOLSUM_PROGRAM
