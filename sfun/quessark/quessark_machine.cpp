// The machine glue of Quessark_sfun: its globals and entries, over its nine chart dispatchers.
#include "quessark_tables.hpp"
#include "sfun/machine_glue.hpp"

SFUN_DEFINE_MACHINE_CHARTS(Quessark, 1, 2, 3, 4, 5, 6, 7, 8, 9)
