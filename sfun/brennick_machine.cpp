// The machine glue of Brennick_sfun: its globals and entries, over its nine chart dispatchers.
#include "brennick_tables.hpp"
#include "sfun/machine_glue.hpp"

extern "C" {
void c1_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c2_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c3_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c4_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c5_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c6_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c7_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c8_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
void c9_Brennick_method_dispatcher(SimRecord* S, unsigned int method, void* data);
}

SFUN_DEFINE_MACHINE(Brennick, c1_Brennick_method_dispatcher, c2_Brennick_method_dispatcher,
                    c3_Brennick_method_dispatcher, c4_Brennick_method_dispatcher, c5_Brennick_method_dispatcher,
                    c6_Brennick_method_dispatcher, c7_Brennick_method_dispatcher, c8_Brennick_method_dispatcher,
                    c9_Brennick_method_dispatcher)
