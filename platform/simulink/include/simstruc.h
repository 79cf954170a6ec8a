/*
 * The S-function host's block record, as the plug-ins see it.
 *
 * The host (platform/simulink, sfhost) owns every record: it allocates the block
 * record and the model-wide record, the port tables and the port values, and
 * hands the block record to a plug-in's mexFunction on every host method call
 * (negative left-hand count; plhs[1] holds the SimRecord pointer, prhs[3] the
 * method flag as a real double scalar).
 *
 * Plug-ins read and write only the members they need.  The accessors below are
 * inline so that a plug-in needs no host library to use them.
 *
 * Conventions:
 *  - Input ports are numbered from 0, output ports from 1 (entry 0 of the
 *    output table is not used).  Every port value here is one real double.
 *  - Error texts are stored as pointers (errorStatus); the text must stay valid
 *    until the host has read it at the end of the method call (the host copies it).
 */
#ifndef SIMSTRUC_H
#define SIMSTRUC_H

#include <stdint.h>
#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SimRecord SimRecord;
typedef struct SimModelInfo SimModelInfo;

typedef void (*SimMethod)(SimRecord* S);
typedef int (*SimRtwMethod)(SimRecord* S);
/* Generic request to the host: (block record, code, integer, pointer) -> integer. */
typedef int (*SimGenericRequest)(SimRecord* S, int code, int ival, void* ptr);
/* Code-generation writer: (block record, value kind, name, value) -> int. */
typedef int (*SimRtwWriter)(SimRecord* S, int kind, const char* name, const char* value);
/*
 * Trace sink of the host: when installed, the runtime reports every debugger,
 * coverage and interrupt call it receives (operation name and its numeric
 * arguments in order).  NULL: tracing off, the services return at once.
 */
typedef void (*SimTraceFn)(void* ctx, const char* op, int nargs, const double* args);

/* Host method flags. */
enum {
  SS_CALL_MDL_INITIALIZE_SIZES = 0,
  SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES = 101,
  SS_CALL_MDL_INITIALIZE_CONDITIONS = 102,
  SS_CALL_MDL_OUTPUTS = 104,
  SS_CALL_MDL_DERIVATIVES = 106,
  SS_CALL_MDL_TERMINATE = 107,
  SS_CALL_MDL_FLAG108 = 108,
  SS_CALL_MDL_SET_WORK_WIDTHS = 111,
  SS_CALL_MDL_START = 117,
  SS_CALL_MDL_PROCESS_PARAMETERS = 118,
  SS_CALL_MDL_RTW = 119,
  SS_CALL_MDL_EXT_MODE_EXEC = 134,
  SS_CALL_MDL_ENABLE = 139,
  SS_CALL_MDL_DISABLE = 140,
  SS_CALL_MDL_GET_SIM_STATE = 144,
  SS_CALL_MDL_SET_SIM_STATE = 145
};

/* Simulation modes the host can select. */
enum { SS_SIMMODE_NORMAL = 0, SS_SIMMODE_CODE_GENERATION = 1, SS_SIMMODE_EXTERNAL = 2 };

/* The 4-bit sim-state field of the block's flag word: bits 19 to 22. */
#define SS_SIMSTATE_FIELD_SHIFT 19u
#define SS_SIMSTATE_FIELD_MASK (0xFu << SS_SIMSTATE_FIELD_SHIFT)

typedef struct SimInputPort {
  double* signal;            /* address of the port's value; NULL when unconnected */
  int width;
  int directFeedthrough;
  uint32_t options;          /* input-port option word */
} SimInputPort;

typedef struct SimOutputPort {
  double* signal;            /* address where the block writes the value */
  int width;
} SimOutputPort;

typedef struct SimRunTimeParam {
  uint32_t attributes;       /* attribute word; bit 1 (value 2) selects the parameter */
  const mxArray* value;
} SimRunTimeParam;

/* The installable method slots of a block record (the flags they serve in brackets). */
typedef struct SimMethods {
  SimMethod initializeSampleTimes; /* 101 */
  SimMethod initializeConditions;  /* 102 */
  SimMethod outputs;               /* 104 */
  SimMethod derivatives;           /* 106 */
  SimMethod terminate;             /* 107 */
  SimMethod flag108;               /* 108 */
  SimMethod setWorkWidths;         /* 111 */
  SimMethod start;                 /* 117 */
  SimMethod processParameters;     /* 118 */
  SimRtwMethod rtw;                /* 119 */
  SimMethod extModeExec;           /* 134 */
  SimMethod enable;                /* 139 */
  SimMethod disable;               /* 140 */
} SimMethods;

/* The model-wide part, shared by every block record of one model. */
struct SimModelInfo {
  const char* modelName;
  double* timePtr;               /* current simulation time */
  int isMajorStep;               /* major-step flag */
  double lastMajorTime;          /* time of the last major step */
  SimGenericRequest genericRequest; /* NULL: not installed, every request is skipped */
  SimRtwWriter rtwWriter;        /* NULL: nothing to write to */
  int simulationMode;            /* SS_SIMMODE_* */
  uint32_t rootFlags;
  mxArray* simStateExchange;     /* flags 144/145: where the sim state array is exchanged */
  volatile int stopRequested;    /* a user stop requested by the host (interrupt poll; set
                                    while a step hook reports to the trace sink, it ends the
                                    step at that hook) */
  SimTraceFn trace;              /* NULL: tracing off */
  void* traceCtx;
  int coverageEnabled;           /* non-zero: the runtime counts the model's coverage */
  int debuggerAttached;          /* non-zero: a debugger is attached to the model and may look
                                    into any step (its symbol scope) */
};

struct SimRecord {
  const char* path;              /* block path, e.g. "Brennick/Specific volume" */
  double handle;                 /* block handle known to MATLAB */
  SimRecord* root;               /* the model's root record (errors are reported there) */
  SimModelInfo* mdlInfo;
  const char* errorStatus;       /* error text of this record; NULL when none */

  int numInputPorts;
  SimInputPort* inputs;          /* [0, numInputPorts) */
  int numOutputPorts;
  SimOutputPort* outputs;        /* [1, numOutputPorts]; entry 0 unused */

  int numSampleTimes;
  double* sampleTimePeriods;     /* -1 inherited, 0 continuous, > 0 discrete */
  double* sampleTimeOffsets;

  void* userData;
  uint32_t checksum[4];          /* the block's S-function check sum */
  uint32_t options;              /* option word */
  uint32_t flags;                /* flag word (holds the sim-state field) */

  int numRunTimeParams;
  SimRunTimeParam* runTimeParams;
  void* request197Member;        /* only tested for NULL by the plug-ins */

  SimMethods methods;
};

/* ---- accessors ---------------------------------------------------------- */

static inline SimRecord* ssGetRootSS(SimRecord* S) { return S->root ? S->root : S; }

static inline void ssSetErrorStatus(SimRecord* S, const char* msg) { S->errorStatus = msg; }

static inline const char* ssGetErrorStatus(SimRecord* S) { return S->errorStatus; }

static inline double ssGetT(SimRecord* S) { return *S->mdlInfo->timePtr; }

static inline int ssIsMajorTimeStep(SimRecord* S) { return S->mdlInfo->isMajorStep; }

static inline void* ssGetUserData(SimRecord* S) { return S->userData; }

static inline void ssSetUserData(SimRecord* S, void* p) { S->userData = p; }

/*
 * Address of input k's value.  A port the block does not have, or one with no
 * value, is the host's error: it is stored in the block's error status and the
 * result is NULL.
 */
static inline const double* ssGetInputPortSignalChecked(SimRecord* S, int k) {
  if (k < 0 || k >= S->numInputPorts || S->inputs[k].signal == NULL) {
    ssSetErrorStatus(S, "Invalid input port index or unconnected input port");
    return NULL;
  }
  return S->inputs[k].signal;
}

/* Address of output k's value (k from 1), NULL for a port the block lacks. */
static inline double* ssGetOutputPortSignal(SimRecord* S, int k) {
  if (k < 1 || k > S->numOutputPorts) return NULL;
  return S->outputs[k].signal;
}

/* Every request is sent only when the host installed its callback; 0 otherwise. */
static inline int ssGenericRequest(SimRecord* S, int code, int ival, void* ptr) {
  SimGenericRequest fn = S->mdlInfo ? S->mdlInfo->genericRequest : NULL;
  return fn ? fn(S, code, ival, ptr) : 0;
}

/* The block's handle; 0 when the host installed no generic-request callback. */
static inline double ssQueryBlockHandle(SimRecord* S) {
  return (S->mdlInfo && S->mdlInfo->genericRequest) ? S->handle : 0.0;
}

static inline int ssWriteRTWNameValuePair(SimRecord* S, int kind, const char* name, const char* value) {
  SimRtwWriter fn = S->mdlInfo ? S->mdlInfo->rtwWriter : NULL;
  return fn ? fn(S, kind, name, value) : 0;
}

#ifdef __cplusplus
}
#endif

#endif /* SIMSTRUC_H */
