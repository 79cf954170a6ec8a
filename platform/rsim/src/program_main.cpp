// Entry point of a program built from one model and this runtime.
#include "rsim/rsim.h"

int main(int argc, char** argv) { return rsim_main(argc, argv, rsim_model); }
