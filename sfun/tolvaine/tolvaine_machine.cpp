// The machine glue of Tolvaine_sfun: its globals and entries, over its nine chart dispatchers
// (chart file numbers 1 to 7, 9 and 10).
#include "sfun/machine_glue.hpp"
#include "tolvaine_tables.hpp"

SFUN_DEFINE_MACHINE_CHARTS(Tolvaine, 1, 2, 3, 4, 5, 6, 7, 9, 10)
