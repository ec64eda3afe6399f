// volsum: the PM program, with the DOS program as its other half for where no dialog can be shown.
#include "os2/program_start.h"

int main(int argc, char** argv) { return volsum::os2::startProgram("volsum", argc, argv); }
