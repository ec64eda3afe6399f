// volsumd: the DOS program, surveying the drives through the DOS services stand-in.
#include "dos/volsumd_main.h"

int main(int argc, char** argv) { return volsumdMain(argc, argv); }
