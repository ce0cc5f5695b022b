// Prints the Exec value of a desktop entry that runs its arguments, each quoted and escaped as
// desktop entries require: the install step writes the menu entry's Exec line with it.
#include <iostream>
#include <string>
#include <vector>

#include "config/autostart_entry.h"

int main(int argc, char** argv) {
  std::cout << tovu::desktop_exec_line(std::vector<std::string>(argv + 1, argv + argc));
  return std::cout ? 0 : 1;
}
