// The machine glue of Brennick_sfun: its globals and entries, over its nine chart dispatchers.
#include "brennick_tables.hpp"
#include "sfun/machine_glue.hpp"

// Collects the method dispatchers of the nine charts and passes them, in chart order, to the macro
// that defines the machine. Each dispatcher routes set-work-widths, start and process-parameters
// calls to its own chart's functions; any other method ends in the non-returning unknown_method.
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 1)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 2)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 3)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 4)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 5)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 6)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 7)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 8)
SFUN_DECLARE_CHART_DISPATCHER(Brennick, 9)

SFUN_DEFINE_MACHINE(Brennick, c1_Brennick_method_dispatcher, c2_Brennick_method_dispatcher,
                    c3_Brennick_method_dispatcher, c4_Brennick_method_dispatcher, c5_Brennick_method_dispatcher,
                    c6_Brennick_method_dispatcher, c7_Brennick_method_dispatcher, c8_Brennick_method_dispatcher,
                    c9_Brennick_method_dispatcher)
