// The simulation record of a program-runtime model.
//
// A model fills one static SimRecord (with its model-wide part, its solver part and its
// logging part) at registration; everything the runtime and the solver engine know of the
// model they read from it.  The model owns every array the record points to; the runtime
// only writes the members marked "runtime" below and the option values it loads.
#pragma once

#include <cstdint>

struct SimRecord;

// Data-type identifiers of the data map.
enum SimDataTypeId : int32_t {
  SIM_REAL = 0,
  SIM_REAL32 = 1,
  SIM_INT8 = 2,
  SIM_UINT8 = 3,
  SIM_INT16 = 4,
  SIM_UINT16 = 5,
  SIM_INT32 = 6,
  SIM_UINT32 = 7,
  SIM_BOOLEAN = 8,
  SIM_FCN_CALL = 9,
  SIM_INT = 10,
  SIM_POINTER = 11,
  SIM_ACTION = 12,
  SIM_TIMER_UINT32_PAIR = 13,
};

// One contiguous run of model data of one type.
struct SimDataSection {
  void* address;
  int32_t dataType;
  int32_t complex;
  int32_t count;
};

// Where the model's signals, work data and parameters are, by type.
struct SimDataMap {
  int32_t numDataTypes;
  const int32_t* dataTypeSizes;
  const char* const* dataTypeNames;
  int32_t numSignalSections;
  const SimDataSection* signalSections;
  int32_t numParamSections;
  const SimDataSection* paramSections;
};

// A signal whose changes at major steps only the engine may watch.
struct SimWatchedSignal {
  int32_t sizeBytes;
  const void* address;
  void* previousValue;
};

// Scaling of a logged value; factor 1 and everything else 0 means "no conversion".
struct SimDataConversion {
  double factor;
  double bias;
  int32_t fractionLength;
  int32_t isSigned;
  int32_t wordLength;
};

// Description of the logged signals, one entry per signal.
struct SimLogSignalInfo {
  int32_t numSignals;
  const int32_t* widths;
  const int32_t* numDimensions;
  const int32_t* dimensions;
  const bool* isVarDims;
  const int32_t* dataTypes;
  const bool* complexSignals;
  const SimDataConversion* conversions;
  const char* const* labels;
  const char* const* blockPaths;
  const char* const* stateNames;
  const bool* crossModelReference;
};

// Logging part.
struct SimLoggingInfo {
  const char* timeSaveName;
  const char* stateSaveName;
  const char* finalStateName;
  const char* outputSaveName;
  const char* signalLoggingName;
  const char* nameModifier;
  int32_t saveFormat;  // 0 matrix, 1 structure, 2 structure with time
  int32_t maxDataPoints;  // rows kept (the last ones); 0 keeps every row
  int32_t decimation;
  void (*logFcn)(SimRecord* S);
  int32_t numLoggedStates;
  double* const* loggedStates;  // one scalar real per logged state
  const SimLogSignalInfo* stateSignalInfo;
};

// Solver part: the settings the solver engine reads.
struct SimSolverInfo {
  const char* solverName;
  int32_t variableStep;
  int32_t robustResetMethod;
  double* absTol;
  uint8_t* absTolControl;
  const uint8_t* zcSignalAttributes;
  int32_t numZcSignals;
  double* zcSignalVector;  // runtime: where the model writes its zero-crossing signals
  double consecutiveZcsStepRelTol;
  int32_t maxConsecutiveZcs;
  int32_t maxConsecutiveMinStep;
  int32_t engineSettings[9];
};

// Model-wide part.
struct SimModelInfo {
  // sizes
  int32_t numContStates;
  int32_t numOutputs;
  int32_t numInputs;
  int32_t sizeWord;
  int32_t numSampleTimes;
  int32_t numBlocks;
  int32_t numBlockIO;
  int32_t numParams;

  // timing
  double* samplePeriods;
  double* sampleOffsets;
  int32_t* sampleTimeTaskIds;
  double* taskTimes;  // entry 0 is the simulation time t
  int32_t* sampleHits;
  bool* perTaskSampleHitFlags;
  int32_t* perTaskSampleHits;  // numSampleTimes x numSampleTimes
  double* nextSampleHitTimes;  // runtime: time of the next hit of each sample time
  int32_t timingMode;
  double startTime;
  double stopTime;
  bool majorTimeStep;  // runtime
  double tLastMajorOutput;  // runtime: time of the last major output
  bool outputTimeFlag;  // runtime

  // solver settings
  const char* solverName;
  int32_t variableStep;
  double relTol;
  double* absTol;
  uint8_t* absTolControl;
  double stepSize;
  double minStep;
  int32_t maxNumMinSteps;
  uint32_t flags;
  double maxStep;
  int32_t maxOrder;
  int32_t refineFactor;
  const double* outputTimes;
  int32_t numOutputTimes;
  int32_t outputTimeIndex;
  int32_t outputTimesOnly;
  int32_t solverNeedsReset;
  int32_t numWatchedSignals;
  SimWatchedSignal* watchedSignals;
  bool* contStateDisabled;

  // model data
  void* blockIO;
  void* defaultParams;
  double* contStates;
  double* derivatives;  // runtime: the engine's derivative vector
  void* dwork;
  const SimDataMap* dataMap;
  const void* const* extModeInfo;
  int32_t numExtModeInfo;

  bool errorStatusIsFormatted;  // set when the error status is something other than plain text
};

// Slots of the model functions called through the record.
using SimOutputsFcn = void (*)(int32_t tid);
using SimUpdateFcn = void (*)(int32_t tid);
using SimDerivativesFcn = void (*)();
using SimZeroCrossingsFcn = void (*)();

struct SimRecord {
  const char* modelName;
  const char* path;
  SimRecord* parent;
  SimRecord* root;
  const char* errorStatus;  // a static message text once something failed
  int32_t version;
  SimModelInfo* mdlInfo;
  SimSolverInfo* solverInfo;
  SimLoggingInfo* loggingInfo;
  int32_t numZeroCrossings;
  double* absTol;
  uint8_t* absTolControl;
  double timingReal;
  int32_t timingInt;
  uint32_t checksum[4];
  SimOutputsFcn outputs;
  SimUpdateFcn update;
  SimDerivativesFcn derivatives;
  SimZeroCrossingsFcn zeroCrossings;
};

// Error status helpers: the text always lives in the root record.
inline const char* simGetErrorStatus(const SimRecord* S) { return S->root->errorStatus; }
inline void simSetErrorStatus(SimRecord* S, const char* msg) {
  S->root->errorStatus = msg;
  S->root->mdlInfo->errorStatusIsFormatted = false;
}

// Sample-hit test used by the model: a block of sample time k runs when this is a major
// step and the runtime has set the hit flag of k's task.  A k (or a task) at or above the
// number of sample times counts as always hit.
inline bool simIsSampleHit(const SimRecord* S, int32_t k) {
  const SimModelInfo* mi = S->mdlInfo;
  if (k >= mi->numSampleTimes) return true;
  const int32_t task = mi->sampleTimeTaskIds[k];
  if (task >= mi->numSampleTimes) return true;
  return mi->majorTimeStep && mi->sampleHits[task] != 0;
}
