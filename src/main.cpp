#include "cli/driver.h"

int main(int argc, char** argv) { zet::cli::run(argc, argv); }
