/*
 * sf_runtime.h - the Stateflow runtime compiled into every plug-in.
 *
 * The runtime is a static library linked into each <Model>_sfun plug-in. It owns the
 * plug-in's only export, mexFunction (the S-function wrapper), the generic S-function methods
 * sfc_sf_* that the plug-in's entry glue installs into a block record, the error guards and
 * fatal errors, chart-method dispatch, the code-generation optimisation queries, the
 * debugger, coverage and interrupt services the charts call on every step, and a few
 * mxArray / MATLAB-call helpers.
 *
 * It uses only the standard MEX API (mex.h, matrix.h), the host's block record (simstruc.h)
 * and libut's allocator, so that a plug-in can also be built against another implementation
 * of those interfaces.
 *
 * Errors. sf_raise_fatal_error never returns: it ends the current S-function method.
 *  - Inside a guarded generic method (start, initialize conditions, outputs, enable, disable,
 *    external-mode exec, derivatives, flag 108) the message becomes the error status of the
 *    model's root record, and the method returns normally to the host.
 *  - Anywhere else (set work widths, process parameters, get / set sim state, mdlRTW,
 *    terminate, command calls) the message ends the mexFunction call as a MATLAB error
 *    (mexErrMsgTxt).
 *  A user stop ends a guarded method without an error text: one noticed by
 *  sf_poll_user_interrupt, and one the host asks for while a step hook reports to its trace
 *  sink (below).
 *  (In C++ terms these are exceptions derived from std::exception, what() being the message;
 *  plug-in code between a raise and the runtime must be unwindable, which all C++ code is.)
 *
 * Tracing. While a host method call is being served, the runtime reports every debugger,
 * coverage and interrupt call it receives to the host's trace sink (SimModelInfo::trace of
 * the block being served) as the operation's name and its numeric arguments in order. The
 * host's debugger side watches the sink and may ask for a stop (SimModelInfo::stopRequested)
 * while a step hook holds the step: a stop that becomes pending while a step hook (event,
 * line, symbol scope, coverage decision or signal range, state consistency) reports ends the
 * step at that hook, as the interrupt poll does: what remains of the step (statements, output
 * writes, the state-consistency check) does not run. A stop already pending when a hook is
 * called is left to the interrupt poll. With no sink installed and no debugger initialised
 * (no machine registered) the step hooks return at once; with a debugger they keep what its
 * commands show (the open step's variables, and the coverage counts while the host counts
 * coverage for the model, SimModelInfo::coverageEnabled), which never changes a result unless
 * a command changes a value through a setter.
 *
 * Threads: the host's simulation thread only, as for the whole MEX API.
 */
#ifndef HP_PLATFORM_STATEFLOW_SF_RUNTIME_H
#define HP_PLATFORM_STATEFLOW_SF_RUNTIME_H

#include <stdint.h>

#include "mex.h"
#include "simstruc.h"

#if defined(__cplusplus)
#define SF_NORETURN [[noreturn]]
#elif defined(__GNUC__)
#define SF_NORETURN __attribute__((noreturn))
#else
#define SF_NORETURN
#endif

#if defined(__GNUC__)
#define SF_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define SF_PRINTF_FORMAT(fmt_index, first_arg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the callback record of a chart instance --------------------------------------------- */

/* Instance-level slots take the chart instance (chartInstance of the record). */
typedef void (*SfInstanceSlot)(void* chartInstance);
typedef mxArray* (*SfGetSimStateSlot)(SimRecord* S);
typedef mxArray* (*SfGetSimStateInfoSlot)(void);
typedef void (*SfSetSimStateSlot)(SimRecord* S, const mxArray* state);
typedef int (*SfRecordIntSlot)(SimRecord* S);
typedef void (*SfRecordSlot)(SimRecord* S);

/*
 * chart_info: the record through which the runtime calls a chart instance. The block's user
 * data points to it from the chart's start to its terminate. The fields stand in this order;
 * an empty slot is a null pointer.
 */
typedef struct SfChartInfo {
  uint32_t stepEveryCall;                 /* outputs rule, inherited sample time */
  void* chartInstance;                    /* the instance that holds this record */
  uint8_t reserved[64];                   /* zero, not read */
  uint32_t initialized;                   /* set to 1 after the first initialize */
  SfInstanceSlot gateway;                 /* outputs */
  SfInstanceSlot extModeExec;             /* external-mode exec, when set */
  SfInstanceSlot preStep;                 /* outputs, continuous sample time */
  SfInstanceSlot preStepSameTime;         /* outputs, continuous, minor step at the last major time */
  SfInstanceSlot postStep;                /* outputs, continuous, major step */
  SfInstanceSlot initialize;              /* initialize conditions */
  SfInstanceSlot terminate;               /* terminate */
  SfInstanceSlot enable;                  /* enable */
  SfInstanceSlot disable;                 /* disable */
  SfGetSimStateSlot getSimState;          /* get sim state */
  SfGetSimStateInfoSlot getSimStateInfo;  /* not called by the runtime's methods */
  SfSetSimStateSlot setSimState;          /* set sim state */
  SfInstanceSlot flag108Slot;             /* host flag 108 (empty: nothing to do) */
  SfInstanceSlot directStepSlot;          /* only tested by the outputs rule */
  SfInstanceSlot derivatives;             /* derivatives, when set */
  SfRecordIntSlot mdlRTW;                 /* code generation; its result is handed back */
  SfRecordSlot mdlSetWorkWidths;          /* not called through the record */
  SfRecordSlot mdlStart;                  /* not called through the record */
} SfChartInfo;

/* ---- fatal errors ---------------------------------------------------------------------- */

/* Longest fatal-error message kept; longer ones are cut to this many bytes. */
#define SF_FATAL_MESSAGE_MAX 4096

/* printf-style message; ends the current method as described at the top. Never returns. */
SF_NORETURN void sf_raise_fatal_error(const char* fmt, ...) SF_PRINTF_FORMAT(1, 2);

/* ---- the S-function wrapper ------------------------------------------------------------ */

/*
 * Decodes a host method call as mexFunction receives it: a negative left-hand count, the
 * block record in the second element of the left-hand array and the method flag as the first
 * element of the fourth right-hand argument (a real double, truncated toward zero). Returns 1
 * and sets *S and *flag when the call is a well-formed host method call, 0 otherwise (a
 * command call, or a host call whose arguments cannot be read; nothing is touched then).
 */
int sf_decode_host_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], SimRecord** S,
                        int* flag);

/* The generic S-function methods (flag in brackets); installed by the plug-in's entry glue. */
void sfc_sf_mdlInitializeSizes(SimRecord* S);       /* 0, called by the wrapper itself */
void sfc_sf_mdlInitializeSampleTimes(SimRecord* S); /* 101 */
void sfc_sf_mdlInitializeConditions(SimRecord* S);  /* 102, guarded */
void sfc_sf_mdlOutputs(SimRecord* S);               /* 104, guarded */
void sfc_sf_mdlDerivatives(SimRecord* S);           /* 106, guarded */
void sfc_sf_terminate(SimRecord* S);                /* 107 */
void sfc_sf_flag108_method(SimRecord* S);           /* 108, guarded */
void sfc_sf_mdlSetWorkWidths(SimRecord* S);         /* 111 */
void sfc_sf_mdlStart(SimRecord* S);                 /* 117, guarded */
void sfc_sf_mdlProcessParameters(SimRecord* S);     /* 118 */
int sfc_sf_mdlRTW(SimRecord* S);                    /* 119: the chart's answer; the wrapper
                                                       reports 0 in code generation (a
                                                       name-value pair not written) as the
                                                       error status of the model's root */
void sfc_sf_mdlExtModeExec(SimRecord* S);           /* 134, guarded */
void sfc_sf_mdlEnable(SimRecord* S);                /* 139, guarded */
void sfc_sf_mdlDisable(SimRecord* S);               /* 140, guarded */
void sfc_sf_mdlGetSimState(SimRecord* S);           /* 144, called by the wrapper itself */
void sfc_sf_mdlSetSimState(SimRecord* S);           /* 145, called by the wrapper itself */

/* ---- chart-method dispatch and modes --------------------------------------------------- */

/*
 * Asks MATLAB (sfprivate) for the block's specialization text and for its machine name and
 * chart file number, then hands the method to the plug-in's sf_sfun_method_dispatcher.
 * A dispatch nobody takes raises "The chart name <block path> is not present in the compiled
 * state machine. Cannot continue simulation.".
 */
void sf_dispatch_chart_method(SimRecord* S, unsigned int method, int specializationFlag);

int sf_is_code_generation_mode(SimRecord* S);
int sf_is_external_mode(SimRecord* S);

/* Current simulation time of the block's model (0 when the host gives none). */
double sf_current_time(SimRecord* S);

/* ---- code-generation optimisation information ----------------------------------------- */

/*
 * sf("Private", "preload_infomatman_for_rtw_optimization_info", machine, mainMachine): a new
 * array owned by the caller (a temporary of the current MEX call). A failing or empty answer
 * raises "Stateflow Internal Error: \nError calling
 * preload_infomatman_for_rtw_optimization_info.\n".
 *
 * The information is a 1x1 struct with the field "charts", a struct array with one element
 * per chart: "chartNumber", "specialization", "inlinable", "RTWCG",
 * "gatewayCannotBeInlinedMultipleTimes", "expressionableInputs", "reusableOutputs" (doubles
 * except the char "specialization"). The queries look the chart up by chart number; a chart
 * that is missing, a property that is missing or not a real scalar, and counts that differ
 * from the chart's are fatal errors.
 */
mxArray* sf_preload_optimization_info(const char* machineName, const char* mainMachineName);
int sf_query_chart_inlinable(SimRecord* S, const char* specialization, const mxArray* info, int chartNumber);
int sf_query_optimization_property(SimRecord* S, const char* specialization, const mxArray* info,
                                   int chartNumber, const char* property);
void sf_apply_expressionable_inputs(SimRecord* S, const char* specialization, const mxArray* info,
                                    int chartNumber, int inputCount);
void sf_apply_reusable_outputs(SimRecord* S, const char* specialization, const mxArray* info,
                               int chartNumber, int outputCount);
/* Registers the block's work-vector names (none for these charts); sf_free_dwork_names
   releases them again. Both are harmless when repeated. */
void sf_register_dwork_info(SimRecord* S, const char* specialization, const mxArray* info, int chartNumber);
void sf_free_dwork_names(SimRecord* S);
/* Number of blocks whose work-vector names are registered (for tests). */
int sf_dwork_registration_count(void);

/* ---- interrupt poll -------------------------------------------------------------------- */

/* Ends the current guarded method, without an error text, when the host asks for a stop
   (pending before the poll or asked for while the poll reports to the trace sink). */
void sf_poll_user_interrupt(SimRecord* S);

/* ---- debugger: machine and chart registration ------------------------------------------ */

/*
 * The first registration after loading or after sf_debug_shutdown initialises the debugger.
 * Every registration appends a machine record and returns its index (from 0).
 */
uint32_t sf_debug_register_machine(const char* machineName, const char* targetName, int activeFlag,
                                   int chartCount, int dataCount, int eventCount, int extraCount);
void sf_debug_store_event_thresholds(uint32_t machine, int eventThreshold, int eventBase);
void sf_debug_store_data_threshold(uint32_t machine, int dataThreshold);

/*
 * Registers one instance of chart chartFileNumber of the machine. Finds the chart or creates it
 * from the counts, takes the instance slot bound to this block record or adds one, and writes
 * the chart's and the instance's numbers (from 0). Answers 1 when the chart was known already,
 * 0 when it is new; while the debugger is not initialised (or the machine is unknown) it
 * answers 0 and writes nothing.
 */
int sf_debug_register_chart_instance(uint32_t machine, uint32_t chartFileNumber, int stateCount,
                                     int transitionCount, int dataCount, int eventCount, int a0, int a1,
                                     int a2, int a3, uint32_t* chartNumber, uint32_t* instanceNumber,
                                     const char* path, SimRecord* S);
/* Clears the instance's animation marks (a block initialised again). */
void sf_debug_reset_instance_animation(uint32_t machine, uint32_t chart, uint32_t instance);

/*
 * The chart-level description, sent once per chart per machine registration (for the chart's
 * first instance). Every operation here and below does nothing while the debugger is not
 * initialised or for a machine, chart or instance it does not know; a data, state or
 * transition number outside the chart's counts is an internal error (fatal). Data numbers are
 * taken less the machine's data threshold.
 */
void sf_debug_set_chart_flag(uint32_t machine, uint32_t chart, int flag);
void sf_debug_set_chart_triple(uint32_t machine, uint32_t chart, int a0, int a1, int a2);
/* Datum `data` of the chart: scope 1 input, 2 output; its input and output flags; its name. */
void sf_debug_register_data_item(uint32_t machine, uint32_t chart, int data, int scope, int inputFlag, int outputFlag,
                                 const char* name);
void sf_debug_describe_state(uint32_t machine, uint32_t chart, int state, int a0, int a1);
void sf_debug_alloc_chart_list(uint32_t machine, uint32_t chart, int size);
void sf_debug_set_chart_scalar(uint32_t machine, uint32_t chart, int value);

/* Releases the debugger's machine records and ends the debugger; nothing when not initialised. */
void sf_debug_shutdown(void);

/* Debugger state (for tests): 1 while initialised; machines, charts of a machine, instances. */
int sf_debug_is_initialized(void);
int sf_debug_machine_count(void);
int sf_debug_chart_count(uint32_t machine);
int sf_debug_instance_count(uint32_t machine, uint32_t chart);

/* ---- debugger: compiled properties and value addresses of an instance's data ------------ */

/* Value getter and setter of a datum or block variable shown by the debugger. The getter
   returns a new array owned by the caller; the setter takes over the array it is given. */
typedef mxArray* (*SfValueGetter)(void* chartInstance, void* address);
typedef void (*SfValueSetter)(void* chartInstance, mxArray* value, const char* name, void* address);

/* Compiled properties of datum `data` of the instance; a null setter makes it read-only. */
void sf_debug_register_data_type_info(uint32_t machine, uint32_t chart, uint32_t instance, int data, int type,
                                      int dimensionCount, const int* dimensions, int fixedPoint, int isSigned,
                                      int wordLength, double bias, double slope, int exponent, int complexFlag,
                                      SfValueGetter getter, SfValueSetter setter);
/* Where the value of datum `data` of the instance lives (read and changed through its getter
   and setter). */
void sf_debug_register_data_address(uint32_t machine, uint32_t chart, uint32_t instance, int data, void* address,
                                    int a0);

/* ---- coverage registration ------------------------------------------------------------------ */

/*
 * An instance is covered from its sf_cov_register_chart on (which starts its coverage afresh);
 * the other operations do nothing for an instance that is not. Registration does not depend
 * on the host's coverage setting; only the counting of the steps' outcomes does (below). A chart has one script (0) of
 * one function; the script's counts size its ifs and whiles, each registered by index with
 * its character span (an if: start, condition end, else start or -1, end; a while: start,
 * header end, end), inside the function's span and in order (else an internal error).
 */
void sf_cov_register_chart(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int a1, int a2, int a3);
void sf_cov_register_state(uint32_t machine, uint32_t chart, uint32_t instance, int state, int a0, int a1, int a2,
                           int a3, int a4, int a5, int a6);
void sf_cov_register_transition(uint32_t machine, uint32_t chart, uint32_t instance, int transition, int a0, int a1,
                                int a2, int a3, int a4);
void sf_cov_register_script(uint32_t machine, uint32_t chart, uint32_t instance, int script, int a0,
                            int functionCount, int ifCount, int a1, int a2, int a3, int a4, int whileCount, int a5,
                            int a6);
void sf_cov_register_script_function(uint32_t machine, uint32_t chart, uint32_t instance, int script, int function,
                                     const char* name, int start, int elseStart, int end);
void sf_cov_register_if(uint32_t machine, uint32_t chart, uint32_t instance, int script, int a0, int index, int start,
                        int conditionEnd, int elseStart, int end);
void sf_cov_register_while(uint32_t machine, uint32_t chart, uint32_t instance, int script, int a0, int index,
                           int start, int headerEnd, int end);
void sf_cov_alloc_transition_vectors(uint32_t machine, uint32_t chart, uint32_t instance, int transition, int s0,
                                     int s1, int s2, int s3);
/* Four groups of (count, start map, end map); the maps are not read (they may be null). */
void sf_cov_set_transition_maps(uint32_t machine, uint32_t chart, int transition, int n0, const uint32_t* start0,
                                const uint32_t* end0, int n1, const uint32_t* start1, const uint32_t* end1, int n2,
                                const uint32_t* start2, const uint32_t* end2, int n3, const uint32_t* start3,
                                const uint32_t* end3);

/* ---- debugger command interface ---------------------------------------------------------- */

/*
 * The debugger's command interface, offered first by every plug-in's command router. Declines
 * (returns 0) a call with fewer than two right-hand arguments or whose first argument is not
 * the text "sf_debug_api" (read into a 20-byte buffer, compared whole); otherwise answers 1,
 * running the debugger command named by the second argument with the remaining ones. While
 * the debugger is not initialised it answers without doing anything. An answer value goes to
 * plhs[0]; a bad argument ends the call with a MATLAB error (identifier "Stateflow:debugApi").
 *
 * INSTANCE is a block path (text) or [machine chart instance] (three whole numbers); DATUM a
 * datum name or data number of the instance's chart.
 *
 *   <M>_sfun("sf_debug_api", "instances")
 *       1xN struct: machine, chart, instance, chartFileNumber, path, dataCount.
 *   <M>_sfun("sf_debug_api", "data_list", INSTANCE)
 *       1xNdata struct in data-number order: number, name, scope (1 input, 2 output), input,
 *       output, writable (logical: the datum has a setter), value (through its getter).
 *   <M>_sfun("sf_debug_api", "data_get", INSTANCE, DATUM)
 *       the datum's value through its getter.
 *   <M>_sfun("sf_debug_api", "data_set", INSTANCE, DATUM, VALUE)
 *       no answer; VALUE (a copy) goes to the datum's setter. A datum without a setter (an
 *       input) is refused with "Cannot change value of '<name>' at debugger prompt. ...".
 *   <M>_sfun("sf_debug_api", "coverage", INSTANCE)
 *       1x1 struct: script (function name), length, functionEntries (function-entry
 *       decisions), ifs (start, conditionEnd, elseStart, end, trueCount, falseCount), whiles
 *       (start, headerEnd, end, trueCount, falseCount), ranges (by data number: number, name,
 *       count, min, max; min and max [] while no value was seen; NaN values are not counted).
 *   <M>_sfun("sf_debug_api", "symbols")
 *       the variables of the step now open (the innermost symbol scope): 1xN struct of index,
 *       name, writable, value. Only while a step is running, i.e. from a call made while the
 *       step is held at a hook (a host trace sink that calls the plug-in, or a MATLAB function
 *       the step calls); otherwise an error. A plug-in opens the scope of every step while
 *       the host observes its steps: it traces, counts coverage or has a debugger attached
 *       (SimModelInfo::debuggerAttached).
 *   <M>_sfun("sf_debug_api", "symbol_get", NAME)
 *   <M>_sfun("sf_debug_api", "symbol_set", NAME, VALUE)
 *       a variable of the open step through its getter, or changed through its setter; a
 *       read-only variable is refused with the message of data_set.
 */
int sf_debug_api_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* ---- debugger and coverage: step hooks ------------------------------------------------- */

/*
 * While the debugger is initialised the symbol scope of a running step is kept (its variables
 * with their getters and setters, for the commands above), and every covered instance whose
 * model has coverage switched on in the host (SimModelInfo::coverageEnabled of the record it
 * registered with) counts its decisions (kind 0 function entry, 1 if, 3 while: true and false
 * outcomes by index) and the range of each datum's values. A scope left open by a step that
 * ended early is closed when the host method call that ran it ends. Each of these hooks ends
 * the step (it does not return) when the host asks for a stop while the hook reports to the
 * trace sink (see Tracing at the top).
 */

void sf_debug_event_hook(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int objectKind,
                         int tag, int objectNumber, int event, int a1, int a2, double time, int a3);
void sf_debug_line_hook(uint32_t machine, uint32_t chart, uint32_t instance, int a0, int event, int line,
                        double time, int a1);
/* The debugger fills indexMap (all -1 on entry, then each symbol's position as it is added). */
void sf_debug_enter_symbol_scope(int a0, int symbolCount, int symbolCapacity, const char* const* names,
                                 int32_t* indexMap);
void sf_debug_add_writable_symbol(void* address, int index, SfValueGetter getter, SfValueSetter setter);
void sf_debug_add_readonly_symbol(void* address, int index, SfValueGetter getter);
void sf_debug_leave_symbol_scope(void);
/* Returns cond unchanged; the caller branches on the result. */
int sf_cov_record_decision(uint32_t machine, uint32_t chart, uint32_t instance, int kind, int a0, int a1,
                           int index, int cond);
void sf_cov_record_signal_range(uint32_t machine, uint32_t chart, uint32_t instance, int data, double value);
void sf_debug_verify_state_consistency(uint32_t machine, uint32_t chart, uint32_t instance);

/* ---- arrays and MATLAB calls ----------------------------------------------------------- */

/* Element type codes of sf_mx_from_c_data. */
enum {
  SF_DOUBLE = 0,
  SF_SINGLE = 1,
  SF_INT8 = 2,
  SF_UINT8 = 3,
  SF_INT16 = 4,
  SF_UINT16 = 5,
  SF_INT32 = 6,
  SF_UINT32 = 7,
  SF_BOOLEAN = 8,
  SF_CHAR = 10 /* one byte per character in data */
};

/*
 * A new real array of the given type holding a copy of data: ndims 0 (dims NULL) makes a
 * 1x1 scalar, otherwise the dimensions given (column-major data). name names the array in
 * messages; complex, indexing and elementSize must be 0 (real, column-major, natural size).
 * Owned by the caller.
 */
mxArray* sf_mx_from_c_data(const char* name, const void* data, int type, int complexFlag, int indexing,
                           int elementSize, int ndims, const mwSize* dims);

/* *var takes a duplicate of value (made persistent when persistent is non-zero); the array
   *var held before and value itself are destroyed. */
void sf_mx_assign_copy(mxArray** var, mxArray* value, int persistent);

/* Argument kinds of sf_matlab_call_typed. */
enum {
  SF_ARG_ARRAY = 0,  /* const mxArray*: passed as it is, stays the caller's */
  SF_ARG_DOUBLE = 1, /* double: passed as a 1x1 double */
  SF_ARG_TEXT = 2    /* const char*: passed as a char row */
};

/*
 * Calls the MATLAB function fn with nrhs arguments, each given as a kind (int) followed by its
 * value, and nlhs (0 or 1) results. A MATLAB error is trapped and raised as a fatal error with
 * MATLAB's error text. Returns the first result (owned by the caller) or NULL when nlhs is 0.
 */
mxArray* sf_matlab_call_typed(const char* fn, int nlhs, int nrhs, ...);

/*
 * Calls the MATLAB function fn with errors trapped: 0 on success with plhs[0..nlhs-1] set (owned
 * by the caller), non-zero when MATLAB raised an error (every result null then). The arguments
 * stay the caller's.
 */
int sf_matlab_call_trapped(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* fn);

/* printf-style text written to the MATLAB command window through MATLAB's fprintf. */
void sf_matlab_print(const char* fmt, ...) SF_PRINTF_FORMAT(1, 2);

/* ---- sim-state arrays: references, cells, strict import, encoded struct arrays ---------- */

/* Names a datum in the messages of sf_mx_to_c_data: its name and an optional message id. */
typedef struct sf_message_id {
  const char* name;
  const mxArray* identifier; /* NULL: none */
} sf_message_id;

/*
 * A new reference to a (NULL for NULL), owned by the caller, who releases it with
 * sf_mx_release or hands it to a function that consumes it. Releasing a reference leaves the
 * array it refers to intact. (Here a reference is an independent copy.)
 */
mxArray* sf_mx_reference(const mxArray* a);

/* Releases the array *var holds (if any) and sets *var to NULL. */
void sf_mx_release(mxArray** var);

/* A rows x 1 cell array, owned by the caller. */
mxArray* sf_mx_create_cell_column(unsigned int rows);

/* The cell array takes over value (also when index is outside it: then the value is
   released and a fatal error raised). */
void sf_mx_set_cell(mxArray* cell, unsigned int index, mxArray* value);

/* Element index of a cell array, borrowed; NULL for an empty element, an index outside the
   array or an array that is not a cell. */
mxArray* sf_mx_get_cell(const mxArray* cell, unsigned int index);

/*
 * Reads the array a (always consumed) into dest as data of the given numeric type code
 * (SF_DOUBLE, SF_UINT8, ...). ndims 0 (dims NULL) expects a 1x1 array, otherwise the
 * dimensions given; complex, indexing and elementSize must be 0 and strict non-zero (the
 * strict import: no conversion between classes; there are no fixed-point classes here). A
 * mismatch raises a fatal error naming id->name, for the first condition that fails:
 *   no array                  "Stateflow Internal Error: \nAssertion failed: no MATLAB array for '%s'.\n"
 *   not numeric/logical/char  "MATLAB expression '%s' is not numeric.\n"
 *   sparse                    "'%s': Sparse matrices are not supported.\n"
 *   complex                   "Assignment of complex data to noncomplex data '%s'."
 *   class                     "Class mismatch for variable '%s'. Expected '%s', Actual '%s'."
 *   size                      "Size mismatch for MATLAB expression '%s'. Expected = %s Actual = %s"
 */
void sf_mx_to_c_data(const sf_message_id* id, mxArray* a, void* dest, int strict, int type, int complexFlag,
                     int indexing, int elementSize, int ndims, const mwSize* dims);

/*
 * Decodes a structure array of elementCount elements from its encoded texts, chunkSize
 * elements per text (texts[0] holds elements 0 .. chunkSize-1, and so on), through the MATLAB
 * call sf("mxDecode", text). Returns a 1 x elementCount structure array owned by the caller; a
 * failing or wrong answer raises "Stateflow Internal Error: \nError calling 'mxDecode' for
 * encoded struct array.\n".
 */
mxArray* sf_matlab_decode_struct_array(const char* const* texts, unsigned int elementCount, unsigned int chunkSize);

/* ---- provided by each plug-in's entry glue (called by the runtime) ----------------------- */

int sf_sfun_mex_call_hook(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
int sf_sfun_command_router(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
void sf_sfun_initializer(SimRecord* S);
void sf_sfun_terminator(void);
uint8_t sf_sfun_bypass(uint8_t askedByStart);
int sf_sfun_method_dispatcher(SimRecord* S, const char* machineName, int chartFileNumber,
                              const char* specialization, unsigned int method, void* data);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HP_PLATFORM_STATEFLOW_SF_RUNTIME_H */
