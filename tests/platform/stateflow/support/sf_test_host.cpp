/*
 * Plays the host for a plug-in under test: it lays out model and block records, calls the MEX
 * entry, and answers the MATLAB functions that the runtime calls back. Requests, trace entries and
 * code-generation pairs reach the right Model through the context pointer stored in its info. The
 * call helpers turn MATLAB errors into plain results and count leftover temporaries before the
 * call scope closes. Records and registered functions point back into their C++ objects, so those
 * must stay in place while they are in use.
 */
#include "sf_test_host.hpp"

#include <cstring>
#include <exception>

namespace sftest {

const char* const kPowerDomainText =
    "Domain error. To compute complex results from real x, use 'power(complex(x),y)'.";
// Both the fake error function and the tests use this constant, so the comparison cannot drift.
const char* const kLogDomainText = "Domain error. To compute complex results, make the input complex.";

namespace {

void record_trace(void* ctx, const char* op, int nargs, const double* args) {
  auto* m = static_cast<Model*>(ctx);
  // The arguments are copied, so the entry does not depend on the caller's array; zero arguments
  // give an empty list.
  m->trace.push_back(TraceEntry{op, std::vector<double>(args, args + nargs)});
}

Model* model_of(SimRecord* S) { return static_cast<Model*>(S->mdlInfo->traceCtx); }

int record_request(SimRecord* S, int code, int ival, void* ptr) {
  // Only for code 197 is the pointer read, and then as a single byte. For other codes just its
  // presence is recorded, since its type is not known here.
  const int pointee = (ptr && code == 197) ? *static_cast<unsigned char*>(ptr) : 0;
  model_of(S)->requests.push_back(Request{code, ival, ptr != nullptr, pointee});
  return 1;
}

int record_rtw(SimRecord* S, int kind, const char* name, const char* value) {
  // Null texts are stored as empty strings, because building a std::string from null is undefined.
  model_of(S)->rtw.push_back(RtwPair{kind, name ? name : "", value ? value : ""});
  return 1;
}

// Null and non-text arrays give an empty string, so a wrong argument type simply fails to match
// any command name.
std::string text(const mxArray* a) {
  if (!a || !mxIsChar(a)) return {};
  char* s = mxArrayToString(a);
  std::string out = s ? s : "";
  mxFree(s);
  return out;
}

// Needs the scope still open, as the count of temporaries is read from it.
CallResult finish(mathost::CallScope& scope, CallResult r) {
  r.temporariesLeft = scope.temporaries();
  return r;
}

}  // namespace

// The records hold pointers to this object's own members and to the object itself, so a Model must
// keep its address while blocks use it.
Model::Model(const char* name) {
  info.modelName = name;
  info.timePtr = &time;
  info.isMajorStep = 1;
  info.traceCtx = this;
  root.path = name;
  root.root = nullptr;
  root.mdlInfo = &info;
}

void Model::set_tracing(bool on) { info.trace = on ? record_trace : nullptr; }
void Model::set_generic_requests(bool on) { info.genericRequest = on ? record_request : nullptr; }
void Model::set_rtw_writer(bool on) { info.rtwWriter = on ? record_rtw : nullptr; }

std::vector<TraceEntry> Model::trace_of(const std::string& op) const {
  std::vector<TraceEntry> r;
  for (const auto& e : trace)
    if (e.op == op) r.push_back(e);
  return r;
}

std::vector<Request> Model::requests_of(int code) const {
  std::vector<Request> r;
  for (const auto& q : requests)
    if (q.code == code) r.push_back(q);
  return r;
}

// Input ports count from 0 but output ports from 1, so the output table has one extra entry and
// entry 0 stays unused. With one output, entry 1 points at out[0]. The ports point into the
// vectors, which must not be resized afterwards.
Block::Block(Model& model, std::string path, double handle, int inputs, int outputs)
    : in(inputs, 0.0), out(outputs, 0.0), path_(std::move(path)), inPorts_(inputs), outPorts_(outputs + 1) {
  for (int k = 0; k < inputs; ++k) inPorts_[k] = SimInputPort{&in[k], 1, 1, 0};
  for (int k = 1; k <= outputs; ++k) outPorts_[k] = SimOutputPort{&out[k - 1], 1};
  // Points at the member's text, not at the parameter, which is gone after construction.
  rec.path = path_.c_str();
  rec.handle = handle;
  rec.root = &model.root;
  rec.mdlInfo = &model.info;
  rec.numInputPorts = inputs;
  rec.inputs = inPorts_.data();
  rec.numOutputPorts = outputs;
  rec.outputs = outPorts_.data();
  rec.numSampleTimes = 1;
  rec.sampleTimePeriods = &period;
  rec.sampleTimeOffsets = &offset;
}

void Block::set_inputs(std::initializer_list<double> values) {
  std::size_t k = 0;
  // More values than inputs throws out_of_range; with fewer, the remaining inputs keep what they
  // had.
  for (double v : values) in.at(k++) = v;
}

// Builds the host's special form of a method call: nlhs is -1, the record travels disguised as the
// second left-hand array, and the flag is the fourth argument. Only MATLAB errors become a result;
// other exceptions pass through to the test.
CallResult call_method(MexFunction fn, const char* module, Block& block, int flag) {
  // The right-hand arguments belong to the host, outside the call's scope.
  Array t(mxCreateDoubleScalar(0)), x(mxCreateDoubleMatrix(0, 0, mxREAL)), u(mxCreateDoubleMatrix(0, 0, mxREAL));
  Array f(mxCreateDoubleScalar(flag));
  const mxArray* prhs[4] = {t.get(), x.get(), u.get(), f.get()};
  mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(&block.rec)};
  mathost::CallScope scope(module);
  try {
    fn(-1, plhs, 4, prhs);
  } catch (const mathost::MatlabError& e) {
    return finish(scope, CallResult{true, e.identifier, e.message, 0});
  }
  return finish(scope, CallResult{});
}

// Takes over args and destroys them, even after an error. The results go to the caller when a list
// is given and are destroyed otherwise.
CallResult call_command(MexFunction fn, const char* module, int nlhs, std::vector<mxArray*> args,
                        std::vector<mxArray*>* results) {
  // At least one slot is needed, since a MEX function may set its first output even when nlhs is
  // 0.
  std::vector<mxArray*> plhs(nlhs > 0 ? nlhs : 1, nullptr);
  std::vector<const mxArray*> prhs(args.begin(), args.end());
  CallResult r;
  {
    mathost::CallScope scope(module);
    try {
      fn(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    } catch (const mathost::MatlabError& e) {
      r = CallResult{true, e.identifier, e.message, 0};
    }
    // Claimed before the count, so that returned arrays are not reported as leftover temporaries.
    for (mxArray* a : plhs) mathost::claim(a);
    r.temporariesLeft = scope.temporaries();
  }
  for (mxArray* a : args) mxDestroyArray(a);
  if (results)
    *results = plhs;
  else
    for (mxArray* a : plhs) mxDestroyArray(a);
  return r;
}

std::string run_in_scope(const char* module, const std::function<void()>& fn) {
  mathost::CallScope scope(module);
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// ---- the host's MATLAB functions ----------------------------------------------------------

FakeMatlab::FakeMatlab() {
  mathost::register_function("sfprivate", [this](int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const std::string cmd = nrhs > 0 ? text(prhs[0]) : "";
    std::vector<std::string> call{cmd};
    for (int i = 1; i < nrhs; ++i) call.push_back(std::to_string(mxGetScalar(prhs[i])));
    // Recorded before any failure is raised, so that tests see failing calls too.
    sfprivateCalls.push_back(call);
    if (sfprivateFails) mexErrMsgIdAndTxt("sfprivate:failed", "sfprivate failed on purpose");
    const double handle = nrhs > 1 ? mxGetScalar(prhs[1]) : 0;
    auto it = blocks.find(handle);
    // Raising the error does not return, so the lines below can rely on a found block.
    if (it == blocks.end()) mexErrMsgIdAndTxt("sfprivate:noBlock", "No block with handle %g", handle);
    if (cmd == "get_machine_and_chart_file_number") {
      plhs[0] = mxCreateString(it->second.machine.c_str());
      if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(it->second.chartFileNumber);
    } else if (cmd == "get_sfun_block_specialization") {
      plhs[0] = mxCreateString(it->second.specialization.c_str());
    } else {
      mexErrMsgIdAndTxt("sfprivate:unknown", "Unknown sfprivate command '%s'", cmd.c_str());
    }
  });

  mathost::register_function("sf", [this](int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    ++sfCalls;
    if (sfFails || nrhs != 4 || text(prhs[1]) != "preload_infomatman_for_rtw_optimization_info")
      mexErrMsgIdAndTxt("sf:failed", "sf failed");
    if (sfAnswersEmpty) {
      plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
      return;
    }
    const char* top[] = {"charts"};
    mxArray* info = mxCreateStructMatrix(1, 1, 1, top);
    bool gateway = true;
    // In a struct array a field exists for all elements or for none, so one chart without the
    // gateway field removes it from the whole table.
    for (const ChartOptimization& c : optimization) gateway = gateway && c.withGatewayField;
    std::vector<const char*> names{"chartNumber",          "specialization",  "inlinable", "RTWCG",
                                   "expressionableInputs", "reusableOutputs"};
    if (gateway) names.push_back("gatewayCannotBeInlinedMultipleTimes");
    mxArray* charts = mxCreateStructMatrix(1, optimization.size(), static_cast<int>(names.size()), names.data());
    for (std::size_t i = 0; i < optimization.size(); ++i) {
      const ChartOptimization& c = optimization[i];
      // mxSetField hands the value over to the struct, so destroying the outer array later frees
      // the whole tree.
      mxSetField(charts, i, "chartNumber", mxCreateDoubleScalar(c.chartNumber));
      mxSetField(charts, i, "specialization", mxCreateString(c.specialization.c_str()));
      mxSetField(charts, i, "inlinable", mxCreateDoubleScalar(c.inlinable));
      mxSetField(charts, i, "RTWCG", mxCreateDoubleScalar(c.rtwcg));
      mxSetField(charts, i, "expressionableInputs", mxCreateDoubleScalar(c.expressionableInputs));
      mxSetField(charts, i, "reusableOutputs", mxCreateDoubleScalar(c.reusableOutputs));
      if (gateway)
        mxSetField(charts, i, "gatewayCannotBeInlinedMultipleTimes",
                   mxCreateDoubleScalar(c.gatewayCannotBeInlinedMultipleTimes));
    }
    mxSetField(info, 0, "charts", charts);
    plhs[0] = info;
  });

  // message(id) -> a message object (here a struct holding the id); error(msg) raises the
  // catalog text of its id.
  mathost::register_function("message", [](int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const char* fields[] = {"identifier"};
    mxArray* msg = mxCreateStructMatrix(1, 1, 1, fields);
    mxSetField(msg, 0, "identifier", mxCreateString(nrhs > 0 ? text(prhs[0]).c_str() : ""));
    plhs[0] = msg;
  });
  mathost::register_function("error", [](int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    // A missing field gives null, which becomes an empty identifier and ends at "Unknown message".
    const std::string id = nrhs > 0 ? text(mxGetField(prhs[0], 0, "identifier")) : "";
    const char* catalog = id == "Coder:toolbox:power_domainError" ? kPowerDomainText
                          : id == "Coder:toolbox:log_domainError" ? kLogDomainText
                                                                  : "Unknown message";
    mexErrMsgIdAndTxt(id.c_str(), "%s", catalog);
  });
  mathost::register_function("disp", [this](int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    ++dispCalls;
    char buf[64];
    // Seventeen significant digits are enough to tell any two doubles apart, and the longest such
    // text fits the buffer.
    std::snprintf(buf, sizeof buf, "%.17g\n", nrhs > 0 ? mxGetScalar(prhs[0]) : 0.0);
    console += buf;
  });
  mathost::register_function("fprintf", [this](int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    // Only the form the runtime uses: fprintf('%s', text).
    if (nrhs != 2 || text(prhs[0]) != "%s") mexErrMsgIdAndTxt("fprintf:form", "unexpected fprintf form");
    console += text(prhs[1]);
  });
}

FakeMatlab::~FakeMatlab() {
  // The registered functions that captured this object would otherwise outlive it and write into
  // freed memory.
  for (const char* name : {"sfprivate", "sf", "message", "error", "disp", "fprintf"})
    mathost::unregister_function(name);
}

}  // namespace sftest
