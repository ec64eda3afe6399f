#pragma once
// One executable can hold two programs: each PM program holds the DOS program it starts where no
// dialog can be shown. What a program defines for itself (its application object and survey,
// its text table, the rules built on them) is therefore compiled into an inline namespace named
// after the program, VOLSUM_PROGRAM: pm_program (volsum, volsum16) or dos_program (volsumd).
// The code names these entities unqualified; the linker and the debugger see the two programs
// apart (dos_program::DiskSurvey::surveyDrives). The program's core library (core or core_dos)
// sets VOLSUM_PROGRAM for everything built on it, so one source file belongs to one program.
#ifndef VOLSUM_PROGRAM
#error "VOLSUM_PROGRAM is not set: link the program's core library (core or core_dos)"
#endif
