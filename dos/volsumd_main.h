#pragma once
// The DOS program's main function.

/// Constructs the application object (its texts naming the program by nameField, eight
/// characters) and the calculator, reads the options (usage lines for a bad one: nothing
/// surveyed), checks the long-name interface, surveys, totals and prints the listing, then
/// deletes both objects. Returns 0; 2 for a refused machine file (its one line
/// on stderr, nothing surveyed).
int volsumdMain(int argc, char** argv, const char* nameField);
