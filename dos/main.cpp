// volsumd: the DOS program, surveying the drives through the DOS services stand-in.
#include "dos/run.h"

int main(int argc, char** argv) { return volsum::dos::run(argc, argv); }
