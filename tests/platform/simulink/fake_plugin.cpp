// Fakemodel_sfun.mexa64: a small plug-in that stands for a real one in the host's tests.
//
// It answers host method calls the way the host expects a plug-in to (error texts in the
// root record for guarded methods, MATLAB errors for the others, an instance from the
// platform allocator at start, a lock from start to terminate, the sim state through the
// exchange member) and reports every call it gets to the host's trace sink:
//   "method" [flag, nlhs, nrhs, flag argument is a real double scalar, elements of prhs[0..2]]
// Its blocks behave by chart file number (asked from sfprivate at set work widths):
//   1 adder      out1 = in0 + in1, out2 = in0 * in1
//   2 display    fprintf("%s =\n", "x"), disp(in0); out1 = in0
//   3 logarithm  out1 = log(in0); in0 < 0: message + error "Coder:toolbox:log_domainError"
//   4 stopper    polls the user stop 10 times ("poll" [i]); out1 = passes made
//   5 reader     out1 = in0, read through the checked input accessor
//   6 vandal     overwrites the host's input count at initialize sizes
//   7 thrower    lets a C++ exception escape at outputs
//   8, 9         autoinheritance answers that do not match the description
//   10 taker     out1 = in0; at outputs it takes one of the host's arguments by in0: 1 destroys
//                prhs[0], 2 places prhs[1] in a cell it does not keep, 3 makes prhs[2]
//                persistent (destroyed at its next outputs call or terminate); every call makes
//                an array it does not keep
// Commands: "echo" (a cell of copies of the arguments), "input_back" (hands its argument
// back), "keep" (hands out an array it keeps), "error", "print", "get_autoinheritance_info";
// anything else is "Unsuccessful command.".
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "mex.h"
#include "simstruc.h"
#include "ut.h"

namespace {

struct Instance {
    int chart;
    unsigned char active;
};

std::string g_error;               // text of the last error left in a record
mxArray* g_kept = nullptr;         // the array "keep" hands out
mxArray* g_taken = nullptr;        // the argument the taker made persistent

void free_taken() {
    mxDestroyArray(g_taken);
    g_taken = nullptr;
}

void trace(SimRecord* S, const char* op, std::initializer_list<double> args) {
    SimModelInfo* info = S->mdlInfo;
    if (info && info->trace) info->trace(info->traceCtx, op, static_cast<int>(args.size()), args.begin());
}

void fail(SimRecord* S, const std::string& text) {
    g_error = text;
    ssSetErrorStatus(ssGetRootSS(S), g_error.c_str());
}

std::string text_of(const mxArray* a) {
    char buf[256];
    mxGetString(a, buf, sizeof buf);
    return buf;
}

// Calls a MATLAB function; a MATLAB error becomes false and its text in `error`.
bool call_matlab(int nlhs, mxArray* plhs[], std::initializer_list<mxArray*> args, const char* name, std::string& error) {
    mxArray* exception = mexCallMATLABWithTrap(nlhs, plhs, static_cast<int>(args.size()),
                                               const_cast<mxArray**>(args.begin()), name);
    if (!exception) return true;
    error = text_of(mxGetField(exception, 0, "message"));
    return false;
}

int chart_of(SimRecord* S) {
    mxArray* out[2] = {nullptr, nullptr};
    mxArray* args[2] = {mxCreateString("get_machine_and_chart_file_number"), mxCreateDoubleScalar(ssQueryBlockHandle(S))};
    mexCallMATLAB(2, out, 2, args, "sfprivate");  // unguarded: an error ends the call
    if (text_of(out[0]) != "Fakemodel") mexErrMsgTxt("The chart is not part of the machine Fakemodel.");
    return static_cast<int>(mxGetScalar(out[1]));
}

void set_work_widths(SimRecord* S) {
    const int chart = chart_of(S);
    trace(S, "chart", {static_cast<double>(chart)});
    if (S->mdlInfo->simulationMode != SS_SIMMODE_NORMAL) {
        mxArray* info = nullptr;
        mxArray* args[4] = {mxCreateString("Private"), mxCreateString("preload_infomatman_for_rtw_optimization_info"),
                            mxCreateString("Fakemodel"), mxCreateString("Fakemodel")};
        mexCallMATLAB(1, &info, 4, args, "sf");
        const mxArray* charts = mxIsStruct(info) ? mxGetField(info, 0, "charts") : nullptr;
        if (!charts) mexErrMsgTxt("Stateflow Internal Error: \nError calling preload_infomatman_for_rtw_optimization_info.\n");
        for (size_t i = 0; i < mxGetNumberOfElements(charts); ++i) {
            if (mxGetScalar(mxGetField(charts, i, "chartNumber")) != chart) continue;
            auto field = [&](const char* name) { return mxGetScalar(mxGetField(charts, i, name)); };
            trace(S, "opt", {field("inlinable"), field("RTWCG"), field("gatewayCannotBeInlinedMultipleTimes"),
                             field("expressionableInputs"), field("reusableOutputs")});
            ssGenericRequest(S, 31, static_cast<int>(field("inlinable")), nullptr);
        }
    }
    S->checksum[0] = static_cast<uint32_t>(chart);
    S->checksum[1] = 2;
    S->checksum[2] = 3;
    S->checksum[3] = 4;
    S->options |= 1u << 29;
    if (S->request197Member) {
        unsigned char yes = 1;
        ssGenericRequest(S, 197, 0, &yes);
    }
}

void outputs(SimRecord* S, Instance* inst, const mxArray* prhs[]) {
    const double* in0 = S->numInputPorts > 0 ? ssGetInputPortSignalChecked(S, 0) : nullptr;
    double* out1 = ssGetOutputPortSignal(S, 1);
    std::string error;
    switch (inst->chart) {
        case 1: {
            const double* in1 = ssGetInputPortSignalChecked(S, 1);
            *out1 = *in0 + *in1;
            *ssGetOutputPortSignal(S, 2) = *in0 * *in1;
            return;
        }
        case 2: {
            if (!call_matlab(0, nullptr, {mxCreateString("%s =\n"), mxCreateString("x")}, "fprintf", error) ||
                !call_matlab(0, nullptr, {mxCreateDoubleScalar(*in0)}, "disp", error))
                return fail(S, error);
            *out1 = *in0;
            return;
        }
        case 3: {
            if (*in0 < 0) {
                mxArray* msg = nullptr;
                if (call_matlab(1, &msg, {mxCreateString("Coder:toolbox:log_domainError")}, "message", error))
                    call_matlab(0, nullptr, {msg}, "error", error);
                return fail(S, error);
            }
            *out1 = std::log(*in0);
            return;
        }
        case 4: {
            int passes = 0;
            for (int i = 1; i <= 10; ++i) {
                trace(S, "poll", {static_cast<double>(i)});
                if (S->mdlInfo->stopRequested) return;  // a user stop ends the step without an error
                ++passes;
            }
            *out1 = passes;
            return;
        }
        case 5:
            if (!in0) return;  // the accessor has stored the host's error in the block record
            *out1 = *in0;
            return;
        case 7:
            throw std::runtime_error("the fake block failed");
        case 10: {
            free_taken();
            mxCreateDoubleScalar(*in0);  // a temporary of the call
            mxArray* taken[4] = {const_cast<mxArray*>(prhs[0]), const_cast<mxArray*>(prhs[1]),
                                 const_cast<mxArray*>(prhs[2]), const_cast<mxArray*>(prhs[3])};
            if (*in0 == 1) mxDestroyArray(taken[0]);
            if (*in0 == 4) mxDestroyArray(taken[3]);  // the flag's array
            if (*in0 == 2) mxSetCell(mxCreateCellMatrix(1, 1), 0, taken[1]);
            if (*in0 == 3) {
                mexMakeArrayPersistent(taken[2]);
                g_taken = taken[2];
            }
            *out1 = *in0;
            return;
        }
        default:
            *out1 = in0 ? *in0 : 0;
    }
}

void host_method(SimRecord* S, int flag, const mxArray* prhs[]) {
    Instance* inst = static_cast<Instance*>(ssGetUserData(S));
    switch (flag) {
        case SS_CALL_MDL_INITIALIZE_SIZES:
            S->flags = (S->flags & ~SS_SIMSTATE_FIELD_MASK) | (3u << SS_SIMSTATE_FIELD_SHIFT);
            if (S->numInputPorts == 1 && S->numOutputPorts == 1 && std::strcmp(S->path, "Fakemodel/Vandal") == 0)
                S->numInputPorts = 99;
            return;
        case SS_CALL_MDL_SET_WORK_WIDTHS:
            return set_work_widths(S);
        case SS_CALL_MDL_START: {
            ssSetUserData(S, nullptr);
            const int chart = chart_of(S);
            auto* fresh = static_cast<Instance*>(utMalloc(sizeof(Instance)));
            if (!fresh) return fail(S, "Could not allocate memory for chart instance.");
            fresh->chart = chart;
            fresh->active = 0;
            ssSetUserData(S, fresh);
            if (!mexIsLocked()) mexLock();
            return;
        }
        case SS_CALL_MDL_INITIALIZE_CONDITIONS:
        case SS_CALL_MDL_ENABLE:
        case SS_CALL_MDL_DISABLE:
            return;
        case SS_CALL_MDL_OUTPUTS:
            if (!inst) return fail(S, "Unexpected call to mdlOutputs");
            return outputs(S, inst, prhs);
        case SS_CALL_MDL_TERMINATE:
            if (inst && inst->chart == 10) free_taken();
            if (inst) utFree(inst);
            ssSetUserData(S, nullptr);
            while (mexIsLocked()) mexUnlock();
            return;
        case SS_CALL_MDL_PROCESS_PARAMETERS:
            mexErrMsgTxt("Fakemodel_sfun: process parameters refused.");
        case SS_CALL_MDL_RTW:
            if (S->mdlInfo->simulationMode == SS_SIMMODE_CODE_GENERATION)
                ssWriteRTWNameValuePair(S, 1, "StateflowChartType", "Embedded MATLAB");
            return;
        case SS_CALL_MDL_GET_SIM_STATE:
        case SS_CALL_MDL_SET_SIM_STATE: {
            if (((S->flags & SS_SIMSTATE_FIELD_MASK) >> SS_SIMSTATE_FIELD_SHIFT) != 3 || !inst)
                return fail(S, flag == SS_CALL_MDL_GET_SIM_STATE ? "Unexpected call to mdlGetSimState"
                                                                  : "Unexpected call to mdlSetSimState");
            if (flag == SS_CALL_MDL_GET_SIM_STATE) {
                mxArray* state = mxCreateCellMatrix(2, 1);
                mxSetCell(state, 0, mxCreateDoubleScalar(*ssGetOutputPortSignal(S, 1)));
                mxArray* active = mxCreateNumericMatrix(1, 1, mxUINT8_CLASS, mxREAL);
                *static_cast<unsigned char*>(mxGetData(active)) = inst->active;
                mxSetCell(state, 1, active);
                S->mdlInfo->simStateExchange = state;
                ssGenericRequest(S, 152, 0, state);
                return;
            }
            const mxArray* state = S->mdlInfo->simStateExchange;
            const mxArray* value = mxGetCell(state, 0);
            const mxArray* active = mxGetCell(state, 1);
            if (!mxIsDouble(value) || !mxIsUint8(active)) mexErrMsgTxt("Fakemodel_sfun: not a sim state of this block.");
            *ssGetOutputPortSignal(S, 1) = mxGetScalar(value);
            inst->active = *static_cast<const unsigned char*>(mxGetData(active));
            return;
        }
        default:
            return fail(S, "Unexpected call to flag " + std::to_string(flag));
    }
}

void free_kept() {
    mxDestroyArray(g_kept);
    g_kept = nullptr;
}

void command(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const std::string word = nrhs > 0 && mxIsChar(prhs[0]) ? text_of(prhs[0]) : "";
    (void)nlhs;
    if (word == "echo") {
        mxArray* cell = mxCreateCellMatrix(1, static_cast<size_t>(nrhs - 1));
        for (int i = 1; i < nrhs; ++i) mxSetCell(cell, static_cast<size_t>(i - 1), mxDuplicateArray(prhs[i]));
        plhs[0] = cell;
    } else if (word == "input_back" && nrhs > 1) {
        plhs[0] = const_cast<mxArray*>(prhs[1]);
    } else if (word == "keep") {
        if (!g_kept) {
            g_kept = mxCreateDoubleScalar(42);
            mexMakeArrayPersistent(g_kept);
            mexAtExit(free_kept);
        }
        plhs[0] = g_kept;
    } else if (word == "error") {
        mexErrMsgIdAndTxt("Fake:error", "fake failure %d", 7);
    } else if (word == "print") {
        mexPrintf("hello from the plug-in\n");
        plhs[0] = mxCreateDoubleScalar(1);
    } else if (word == "get_autoinheritance_info" && nrhs == 4) {
        const int chart = static_cast<int>(mxGetScalar(prhs[2]));
        if (text_of(prhs[3]) != "fake-checksum-" + std::to_string(chart)) {
            plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
            return;
        }
        const size_t nin = chart == 8 ? 3 : 2, nout = 2;  // chart 8 disagrees with the description
        const char* top[] = {"checksum", "inputs", "parameters", "outputs", "locals"};
        const char* port[] = {"size", "type", "complexity"};
        mxArray* info = mxCreateStructMatrix(1, 1, 5, top);
        mxSetField(info, 0, "inputs", mxCreateStructMatrix(1, nin, 3, port));
        mxSetField(info, 0, "outputs", mxCreateStructMatrix(1, nout, 3, port));
        plhs[0] = info;
    } else {
        mexErrMsgTxt("Unsuccessful command.");
    }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs >= 0) return command(nlhs, plhs, nrhs, prhs);
    SimRecord* S = reinterpret_cast<SimRecord*>(plhs[1]);
    const int flag = nrhs > 3 ? static_cast<int>(mxGetScalar(prhs[3])) : -1;
    const bool flag_is_scalar = nrhs > 3 && mxIsDouble(prhs[3]) && !mxIsComplex(prhs[3]) && mxGetNumberOfElements(prhs[3]) == 1;
    double others = 0;
    for (int i = 0; i < 3 && i < nrhs; ++i) others += static_cast<double>(mxGetNumberOfElements(prhs[i]));
    trace(S, "method", {static_cast<double>(flag), static_cast<double>(nlhs), static_cast<double>(nrhs),
                        flag_is_scalar ? 1.0 : 0.0, others});
    host_method(S, flag, prhs);
}
