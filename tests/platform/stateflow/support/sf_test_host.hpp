// A small S-function host for the runtime and plug-in tests: it builds block records itself,
// calls a plug-in's mexFunction the way the host does (one call scope per call), records the
// runtime's trace, generic requests and code-generation writes, and stands in for the MATLAB
// functions the runtime and the charts call (sfprivate, sf, message, error, disp, fprintf).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mathost.h"
#include "simstruc.h"

namespace sftest {

using MexFunction = void (*)(int, mxArray*[], int, const mxArray*[]);

struct TraceEntry {
  std::string op;
  std::vector<double> args;
};

struct Request {
  int code;
  int ival;
  bool hasPointer;
  int pointee;  // the byte the pointer points to (request 197), else 0
};

struct RtwPair {
  int kind;
  std::string name, value;
};

// The model-wide record and the model's root block record.
class Model {
 public:
  explicit Model(const char* name = "Brennick");
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  SimModelInfo info{};
  SimRecord root{};
  double time = 0.0;

  std::vector<TraceEntry> trace;
  std::vector<Request> requests;
  std::vector<RtwPair> rtw;

  void set_tracing(bool on);
  void set_generic_requests(bool on);
  void set_rtw_writer(bool on);
  void set_mode(int simulationMode) { info.simulationMode = simulationMode; }
  const char* error() const { return root.errorStatus; }
  void clear_error() { root.errorStatus = nullptr; }

  std::vector<TraceEntry> trace_of(const std::string& op) const;
  std::vector<Request> requests_of(int code) const;
};

// One block record with its ports (every port one double).
class Block {
 public:
  Block(Model& model, std::string path, double handle, int inputs, int outputs);
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  SimRecord rec{};
  std::vector<double> in, out;  // out[0] is output port 1
  double period = -1.0, offset = 0.0;

  void set_inputs(std::initializer_list<double> values);

 private:
  std::string path_;
  std::vector<SimInputPort> inPorts_;
  std::vector<SimOutputPort> outPorts_;
};

struct CallResult {
  bool matlabError = false;
  std::string identifier, message;  // of a MATLAB error
  std::size_t temporariesLeft = 0;  // arrays the call left to its scope
};

// One host method call of flag for the block, as the host makes it.
CallResult call_method(MexFunction fn, const char* module, Block& block, int flag);

// One MATLAB command call fn(args...) with nlhs results (kept in results, owned by the test).
CallResult call_command(MexFunction fn, const char* module, int nlhs, std::vector<mxArray*> args,
                        std::vector<mxArray*>* results = nullptr);

// Runs fn inside a MEX call scope of module; returns the text of the exception it ended
// with (a fatal error of the runtime, a MATLAB error), "" when it returned.
std::string run_in_scope(const char* module, const std::function<void()>& fn);

// Owner of an array made by a test.
struct ArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// The optimisation information of one chart as the host's `sf` answers it.
struct ChartOptimization {
  double chartNumber;
  std::string specialization;
  double inlinable = 1, rtwcg = 1, gatewayCannotBeInlinedMultipleTimes = 0;
  double expressionableInputs = 0, reusableOutputs = 0;
  bool withGatewayField = true;
};

// The MATLAB functions of the host, registered for the lifetime of the object.
class FakeMatlab {
 public:
  FakeMatlab();
  ~FakeMatlab();
  FakeMatlab(const FakeMatlab&) = delete;
  FakeMatlab& operator=(const FakeMatlab&) = delete;

  // sfprivate("get_machine_and_chart_file_number", handle) and
  // sfprivate("get_sfun_block_specialization", handle, flag) answer from here.
  struct BlockInfo {
    std::string machine;
    double chartFileNumber;
    std::string specialization;
  };
  std::map<double, BlockInfo> blocks;
  bool sfprivateFails = false;

  // sf("Private", "preload_infomatman_for_rtw_optimization_info", m, m).
  std::vector<ChartOptimization> optimization;
  bool sfFails = false, sfAnswersEmpty = false;
  int sfCalls = 0;

  std::vector<std::vector<std::string>> sfprivateCalls;  // command and text of the numeric args

  std::string console;  // what disp and fprintf printed
  int dispCalls = 0;
};

// The catalog texts of the two domain errors.
extern const char* const kPowerDomainText;
extern const char* const kLogDomainText;

}  // namespace sftest
