// A minimal MEX plug-in for the libmx stand-in tests, built like the real plug-ins: hidden
// visibility (only mexFunction is exported) and libmx linked dynamically.
#include <cstring>

#include "mex.h"

static mxArray* kept = nullptr;  // persistent across calls

int helper_not_exported() { return 1; }

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    char command[32];
    if (nrhs < 1 || mxGetString(prhs[0], command, sizeof command) != 0) mexErrMsgTxt("Unsuccessful command.");
    if (std::strcmp(command, "error") == 0) {
        mexErrMsgIdAndTxt("plugin:boom", "boom %d", 42);
    } else if (std::strcmp(command, "lock") == 0) {
        mexLock();
    } else if (std::strcmp(command, "unlock") == 0) {
        while (mexIsLocked()) mexUnlock();
    } else if (std::strcmp(command, "make") == 0) {
        mxCreateDoubleMatrix(3, 3, mxREAL);  // a temporary nobody keeps
        if (nlhs >= 1) plhs[0] = mxCreateDoubleScalar(5.0);
    } else if (std::strcmp(command, "keep") == 0) {
        if (!kept) {
            kept = mxCreateDoubleScalar(7.0);
            mexMakeArrayPersistent(kept);
        }
        plhs[0] = mxDuplicateArray(kept);
    } else if (std::strcmp(command, "release") == 0) {
        mxDestroyArray(kept);
        kept = nullptr;
    } else if (std::strcmp(command, "name") == 0) {
        plhs[0] = mxCreateString(mexFunctionName());
    } else if (std::strcmp(command, "call") == 0) {
        // plug-in -> host function -> (maybe) plug-in again; result times ten.
        mxArray* in[1] = {mxCreateDoubleScalar(nrhs > 1 ? mxGetScalar(prhs[1]) : 1.0)};
        mxArray* out[1] = {nullptr};
        mexCallMATLAB(1, out, 1, in, "host_fn");
        plhs[0] = mxCreateDoubleScalar(10.0 * mxGetScalar(out[0]));
    } else {
        mexErrMsgTxt("Unsuccessful command.");
    }
}
