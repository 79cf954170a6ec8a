/* The public headers compile as C11 and the plain names reach the _730 symbols. */
#include <string.h>

#include "mex.h"
#include "ut.h"

/* Builds a struct holding an int16 array and a cell with a string, reads both back from C, and
   returns 1 if the checks held, otherwise 0. After a failure && skips the later checks, while the
   cleanup still runs. */
int mx_c_api_check(void)
{
    mwSize dims[3] = {2, 3, 4};
    const char* names[2] = {"a", "b"};
    mxArray* s = mxCreateStructMatrix(1, 1, 2, names);
    mxArray* n = mxCreateNumericArray(3, dims, mxINT16_CLASS, mxREAL);
    mxArray* c = mxCreateCellMatrix(1, 1);
    char buf[8];
    int ok = 1;
    mxSetField(s, 0, "a", n);
    mxSetCell(c, 0, mxCreateString("text"));
    mxSetField(s, 0, "b", c);
    ok = ok && mxGetNumberOfDimensions(mxGetField(s, 0, "a")) == 3;
    ok = ok && mxGetDimensions(n)[2] == 4;
    ok = ok && mxGetString(mxGetCell(mxGetField(s, 0, "b"), 0), buf, sizeof buf) == 0 && strcmp(buf, "text") == 0;
    /* Frees n, c and the string too, since the setters made them part of s. */
    mxDestroyArray(s);
    {
        mxArray* t = mxCreateLogicalScalar(true);
        ok = ok && mxIsLogical(t) && mxGetLogicals(t)[0] && sizeof(mxChar) == 2;
        mxDestroyArray(t);
    }
    {
        void* p = utMalloc(16);
        ok = ok && p != NULL;
        utFree(p);
    }
    return ok;
}
