// ombrel-man: writes the man pages of the four programs into a folder, from
// their option tables; the build runs it to refresh docs/man/, and a test
// checks that the pages there are what it writes.
#include <fstream>
#include <iostream>
#include <string>

#include "cli/man_page.h"
#include "cli/pages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ombrel-man FOLDER" << std::endl;
    return 2;
  }
  for (const program_page* page : all_pages()) {
    const std::string name = std::string(argv[1]) + "/" + std::string(page->program) + ".1";
    std::ofstream file(name, std::ios::out | std::ios::trunc | std::ios::binary);
    file << man_page(*page);
    file.close();
    if (!file) {
      std::cerr << "ombrel-man: cannot write " << name << std::endl;
      return 1;
    }
  }
  return 0;
}
