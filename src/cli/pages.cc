/*
 * Lists the pages of four programs; ombrel's modes --independent and --count stay out.
 */
#include "cli/pages.h"

std::array<const program_page*, 4> all_pages() {
  return {&ombrel_page(), &count_page(), &stats_page(), &dot_page()};
}
