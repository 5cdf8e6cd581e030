/*
 * Runs the program on the standard streams and returns its status.
 */
#include <iostream>

#include "driver/run.h"

int main(int argc, char** argv) {
  return run_ombrel(argc, argv, std::cout, std::cerr);
}
