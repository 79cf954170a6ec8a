/*
 * Turns a MATLAB array into an ordered JSON tree and that tree into text. array_to_json starts a
 * recursive walk at depth 0. Each array gets its class and size first, then a value whose form
 * depends on the class. Cells and structs call the walk again for their contents, while numeric
 * data goes through templates that share number_json for non-finite values. No state is kept
 * between calls.
 */
#include "json_format.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "simhost/model.h"

namespace sfhost {
namespace {

// The outermost array has depth 0, so depth 100 is still accepted and a non-null array at depth
// 101 throws. This bounds the recursion.
constexpr int kMaxDepth = 100;

// Three bytes suffice because callers pass 16-bit mxChar units. For example, 0xE9 becomes C3 A9
// and 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone UTF-16 surrogate
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Integers are stored without passing through double, so a 64-bit value such as 9007199254740993
// keeps its last digit. Floating-point elements go through number_json, as JSON has no NaN or
// infinity. A null data pointer gives an empty list.
template <class T>
Json number_list(const void* data, std::size_t n) {
    Json list = Json::array();
    const T* p = static_cast<const T*>(data);
    for (std::size_t i = 0; p && i < n; ++i) {
        if constexpr (std::is_floating_point_v<T>) list.push_back(number_json(static_cast<double>(p[i])));
        else list.push_back(p[i]);
    }
    return list;
}

// The value list, and for a complex array the list of imaginary parts.
template <class T>
void numeric_value(Json& j, const mxArray* a) {
    const std::size_t n = mxGetNumberOfElements(a);
    j["value"] = number_list<T>(mxGetData(a), n);
    if (mxIsComplex(a)) j["imag"] = number_list<T>(mxGetImagData(a), n);
}

Json to_json(const mxArray* a, int depth) {
    // Tested before the depth, so an empty slot just past the limit still gives null instead of
    // throwing.
    if (!a) return nullptr;
    if (depth > kMaxDepth) throw simhost::HostError("the answer is nested too deeply to be shown");
    Json j;
    j["class"] = mxGetClassName(a);
    // Json::array() matters here and for the lists below: a default Json is null, so an empty
    // array would print null instead of [].
    Json size = Json::array();
    const mwSize nd = mxGetNumberOfDimensions(a);
    const mwSize* dims = mxGetDimensions(a);
    for (mwSize i = 0; dims && i < nd; ++i) size.push_back(dims[i]);
    j["size"] = size;

    const std::size_t n = mxGetNumberOfElements(a);
    switch (mxGetClassID(a)) {
        case mxCHAR_CLASS: {
            std::string text;
            const mxChar* c = mxGetChars(a);
            for (std::size_t i = 0; c && i < n; ++i) append_utf8(text, c[i]);
            j["value"] = text;
            break;
        }
        case mxLOGICAL_CLASS: {
            Json list = Json::array();
            const mxLogical* p = mxGetLogicals(a);
            for (std::size_t i = 0; p && i < n; ++i) list.push_back(static_cast<bool>(p[i]));
            j["value"] = list;
            break;
        }
        case mxDOUBLE_CLASS: numeric_value<double>(j, a); break;
        case mxSINGLE_CLASS: numeric_value<float>(j, a); break;
        case mxINT8_CLASS: numeric_value<int8_t>(j, a); break;
        case mxUINT8_CLASS: numeric_value<uint8_t>(j, a); break;
        case mxINT16_CLASS: numeric_value<int16_t>(j, a); break;
        case mxUINT16_CLASS: numeric_value<uint16_t>(j, a); break;
        case mxINT32_CLASS: numeric_value<int32_t>(j, a); break;
        case mxUINT32_CLASS: numeric_value<uint32_t>(j, a); break;
        case mxINT64_CLASS: numeric_value<int64_t>(j, a); break;
        case mxUINT64_CLASS: numeric_value<uint64_t>(j, a); break;
        case mxCELL_CLASS: {
            Json list = Json::array();
            for (std::size_t i = 0; i < n; ++i) list.push_back(to_json(mxGetCell(a, i), depth + 1));
            j["value"] = list;
            break;
        }
        case mxSTRUCT_CLASS: {
            Json list = Json::array();
            const int nfields = mxGetNumberOfFields(a);
            for (std::size_t i = 0; i < n; ++i) {
                // Starts as an object so that an element of a struct without fields prints {} and
                // not null.
                Json element = Json::object();
                for (int f = 0; f < nfields; ++f)
                    element[mxGetFieldNameByNumber(a, f)] = to_json(mxGetFieldByNumber(a, i, f), depth + 1);
                list.push_back(element);
            }
            j["value"] = list;
            break;
        }
        // Other classes, such as function handles, still report class and size.
        default:
            j["value"] = nullptr;
    }
    return j;
}

}  // namespace

Json number_json(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    return v;
}

Json array_to_json(const mxArray* a) { return to_json(a, 0); }

// Indent -1 keeps the text on one line. The replace handler matters because the default one throws
// on invalid UTF-8.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace sfhost
