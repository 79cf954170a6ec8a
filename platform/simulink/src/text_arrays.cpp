/*
 * Copies the contents of MATLAB arrays into C++ strings and vectors, which stay valid after the
 * array is gone. An array of an unsuitable class gives an empty result and not an error, so a
 * caller that must tell the two apart checks the class first, as with is_text before char_bytes.
 */
#include "text_arrays.h"

#include <cstdint>

namespace simhost::detail {
namespace {

template <class T>
void append_values(const mxArray* a, std::vector<double>& out) {
    // The cast is unchecked: T must be the element type of the array's class, which the switch in
    // numeric_values ensures.
    const T* p = static_cast<const T*>(mxGetData(a));
    const std::size_t n = mxGetNumberOfElements(a);
    if (!p) return;
    out.reserve(n);
    // 64-bit integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<double>(p[i]));
}

}  // namespace

std::string char_bytes(const mxArray* a) {
    std::string out;
    if (!mxIsChar(a)) return out;
    const mxChar* c = mxGetChars(a);
    const std::size_t n = mxGetNumberOfElements(a);
    if (!c) return out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out += c[i] <= 255 ? static_cast<char>(c[i]) : '?';
    return out;
}

bool is_text(const mxArray* a) {
    // A 1x5 array passes and a 2x3 one fails, as its column-major characters would read scrambled.
    return mxIsChar(a) && (mxGetNumberOfElements(a) == 0 || (mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == 1));
}

std::vector<double> numeric_values(const mxArray* a) {
    std::vector<double> out;
    switch (mxGetClassID(a)) {
        case mxDOUBLE_CLASS: append_values<double>(a, out); break;
        case mxSINGLE_CLASS: append_values<float>(a, out); break;
        case mxLOGICAL_CLASS: append_values<mxLogical>(a, out); break;
        case mxINT8_CLASS: append_values<int8_t>(a, out); break;
        case mxUINT8_CLASS: append_values<uint8_t>(a, out); break;
        case mxINT16_CLASS: append_values<int16_t>(a, out); break;
        case mxUINT16_CLASS: append_values<uint16_t>(a, out); break;
        case mxINT32_CLASS: append_values<int32_t>(a, out); break;
        case mxUINT32_CLASS: append_values<uint32_t>(a, out); break;
        case mxINT64_CLASS: append_values<int64_t>(a, out); break;
        case mxUINT64_CLASS: append_values<uint64_t>(a, out); break;
        // Char, cell and struct arrays, among others, end here with an empty vector.
        default: break;
    }
    return out;
}

}  // namespace simhost::detail
