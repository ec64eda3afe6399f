#pragma once
// The listing line rules shared by the dialog's buildListing and the console's printListing.
// Every line is built in DiskSurvey::textBuffer, the ruler in the storage of text 19 and the
// size cells in the storage of text 20: no allocation per line. A line's position 0 is its
// leading line break, which is never shown; positions count from there.

#include <cstdint>

#include "core/big_size.h"
#include "core/disk_survey.h"
#include "core/drive_entry.h"
#include "texts/program.h"

inline namespace VOLSUM_PROGRAM {

class SizeCalculator;

/// Writes the 13-character size cell of value in unit mode ('B', 'K', 'M') into cell, a
/// buffer of at least 32 bytes: right-aligned, comma-grouped, "      Unknown" for zero, and
/// thirteen '*' when the count has more than ten digits in that unit.
void sizeCell(SizeCalculator& calc, DiskSurvey& survey, const BigSize* value, char mode,
              char* cell);

/// Raises unitMode from grandCapacity: 'M' from 10^13, 'K' from 10^10, else 'B' if still 0.
void chooseUnit(DiskSurvey& survey, SizeCalculator& calc);

/// Copies text 23 into the ruler storage and writes the unit letters of unitMode; returns it.
const char* buildUnitRuler(DiskSurvey& survey);

/// Formats the drive line of entry (text 29, filler to 79 shown characters) into textBuffer.
/// With marks, '>' goes to 22 for the freest and to 7 for the largest local drive.
/// Returns textBuffer (the full line, leading line break included).
const char* formatDriveLine(DiskSurvey& survey, SizeCalculator& calc, const DriveEntry& entry,
                            bool marks);

/// Formats text 28, 31 or 32 with the cells of capacity and free into textBuffer.
const char* formatTotalsLine(DiskSurvey& survey, SizeCalculator& calc, int textEntry,
                             const BigSize& capacity, const BigSize& free);

/// The first section's rule: probed, in the single list or local, and shown with /A or not a CD.
bool listedInFirstSection(const DiskSurvey& survey, const DriveEntry& entry);
/// The remote section's rule: probed, remote and not a CD.
bool listedInRemoteSection(const DriveEntry& entry);

/// One line of the listing body, in the order the body is built.
enum class ListingPiece : std::uint8_t {
  FirstSectionDrive,  ///< a drive line of the first section
  LocalSeparatorOpen,
  LocalTotals,
  LocalSeparatorClose,
  RemoteDrive,  ///< a drive line of the remote section
  RemoteSeparatorOpen,
  RemoteTotals,
  RemoteSeparatorClose,
};

/// Walks the listing body (drive lines, and with separate lists both totals blocks) and
/// calls sink(piece, line, entry) for each line; line is the full formatted line (textBuffer
/// or text 23), entry the record of a drive line, else nullptr. Marks as formatDriveLine.
template <class Sink>
void walkListingBody(DiskSurvey& survey, SizeCalculator& calc, bool marks, Sink&& sink) {
  for (DriveEntry* e = survey.head; e != nullptr; e = e->next) {
    if (listedInFirstSection(survey, *e)) {
      sink(ListingPiece::FirstSectionDrive, formatDriveLine(survey, calc, *e, marks), e);
    }
  }
  if (survey.singleList != 0) return;
  sink(ListingPiece::LocalSeparatorOpen, text(textid::kSeparator), nullptr);
  sink(ListingPiece::LocalTotals,
       formatTotalsLine(survey, calc, textid::kLocalTotal, survey.localCapacity, survey.localFree),
       nullptr);
  sink(ListingPiece::LocalSeparatorClose, text(textid::kSeparator), nullptr);
  for (DriveEntry* e = survey.head; e != nullptr; e = e->next) {
    if (listedInRemoteSection(*e)) {
      sink(ListingPiece::RemoteDrive, formatDriveLine(survey, calc, *e, marks), e);
    }
  }
  sink(ListingPiece::RemoteSeparatorOpen, text(textid::kSeparator), nullptr);
  sink(ListingPiece::RemoteTotals,
       formatTotalsLine(survey, calc, textid::kRemoteTotal, survey.remoteCapacity,
                        survey.remoteFree),
       nullptr);
  sink(ListingPiece::RemoteSeparatorClose, text(textid::kSeparator), nullptr);
}

}  // namespace VOLSUM_PROGRAM
