/*
 * Passes the arguments, standard streams and default paths to sfhost::run, whose result becomes
 * the exit status.
 */
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
    return sfhost::run(argc, argv, std::cout, std::cerr, simhost::Paths::defaults());
}
