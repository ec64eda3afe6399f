#pragma once
// The running program's own text table (see texts/program.h: one per program).

#include "texts/program.h"
#include "texts/text_table.h"

inline namespace VOLSUM_PROGRAM {

/// The program's own table, produced at build time from texts/ (one per program).
extern TextTable programTextTable;
/// The eight characters of the program-name field of this program ("VOLSUM  " …).
extern const char programNameField[9];

/// Entry n (1 … 318) of the program's table; after start-up a plain text.
inline const char* text(int n) { return programTextTable.entry[n - 1]; }
/// Writable storage of entry n (entries 19 and 20 serve the listing as scratch).
inline char* textStorage(int n) { return programTextTable.entry[n - 1]; }

}  // namespace VOLSUM_PROGRAM
