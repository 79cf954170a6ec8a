/* matrix.h for the Octave build of the plug-ins: the array API comes with Octave's mex.h,
 * which has no matrix.h of its own. Our sources include matrix.h or mex.h; both end here or
 * in Octave's mex.h. */
#ifndef HP_OCTAVE_MATRIX_H
#define HP_OCTAVE_MATRIX_H
#include <mex.h>
#endif
