// The library files and resolved-function rows shared by every chart of every model.
#include "sfun/resolved_functions.hpp"

namespace sfun {
namespace {

// Builds one constant table of library-function lookups for the charts to share. A row holds the
// calling context, the function's name, an argument class and a pointer to the library file that
// answers the call. Where the context is the path of another library file, rows link into chains:
// log leads to eml_scalar_log, then to realmax, eml_realmax and eml_float_model.
#define SFUN_EML_LIB "[ILXE]$matlabroot$/toolbox/eml/lib/matlab/"

// The prefix has to be a macro, because only adjacent string literals are joined at compile time;
// a constexpr pointer could not be put in front of "ops/mtimes.m" this way. The file constants
// have static storage, so the table can keep their addresses.
constexpr LibraryFile kMtimes{SFUN_EML_LIB "ops/mtimes.m", 1260228313u, 0};
// This is the one entry with a .p path, and the one whose second number is not zero.
constexpr LibraryFile kMrdivide{SFUN_EML_LIB "ops/mrdivide.p", 1259922055u, 1268765715u};
constexpr LibraryFile kRdivide{SFUN_EML_LIB "ops/rdivide.m", 1272875638u, 0};
constexpr LibraryFile kEmlDiv{SFUN_EML_LIB "eml/eml_div.m", 1187644498u, 0};
constexpr LibraryFile kMpower{SFUN_EML_LIB "ops/mpower.m", 1215029786u, 0};
constexpr LibraryFile kPower{SFUN_EML_LIB "ops/power.m", 1250316415u, 0};
constexpr LibraryFile kEmlScalarEg{SFUN_EML_LIB "eml/eml_scalar_eg.m", 1250099410u, 0};
constexpr LibraryFile kEmlScalexpAlloc{SFUN_EML_LIB "eml/eml_scalexp_alloc.m", 1273395795u, 0};
constexpr LibraryFile kFloor{SFUN_EML_LIB "elfun/floor.m", 1192470401u, 0};
constexpr LibraryFile kEmlScalarFloor{SFUN_EML_LIB "elfun/eml_scalar_floor.m", 1275133594u, 0};
constexpr LibraryFile kEmlError{SFUN_EML_LIB "eml/eml_error.m", 1222062883u, 0};
constexpr LibraryFile kExp{SFUN_EML_LIB "elfun/exp.m", 1289663700u, 0};
constexpr LibraryFile kEmlScalarExp{SFUN_EML_LIB "elfun/eml_scalar_exp.m", 1262275321u, 0};
constexpr LibraryFile kLog{SFUN_EML_LIB "elfun/log.m", 1190618335u, 0};
constexpr LibraryFile kEmlScalarLog{SFUN_EML_LIB "elfun/eml_scalar_log.m", 1243132587u, 0};
constexpr LibraryFile kRealmax{SFUN_EML_LIB "elmat/realmax.m", 1203361307u, 0};
constexpr LibraryFile kEmlRealmax{SFUN_EML_LIB "eml/eml_realmax.m", 1182891026u, 0};
constexpr LibraryFile kEmlFloatModel{SFUN_EML_LIB "eml/eml_float_model.m", 1267707979u, 0};

// Names a function inside power.m, after the "!", so rows 7, 8, 9 and 11 have a context distinct
// from kPower.path. It is a bare string because it serves only as a context and no row resolves to
// it.
constexpr const char* kFltpower = SFUN_EML_LIB "ops/power.m!fltpower";

}  // namespace

// The numbers at the right count from 1, so row 7 is element 6. A file reached from several places
// has one row for each context but a single LibraryFile: rows 11 and 15 both point to kEmlError.
// Keep kResolvedFunctionRowCount equal to the 21 rows, since a larger count would still compile
// and add rows with no content.
const ResolvedFunction kResolvedFunctionRows[kResolvedFunctionRowCount] = {
    {"", "mtimes", "double", &kMtimes},                                       // 1
    {"", "mrdivide", "double", &kMrdivide},                                   // 2
    {kMrdivide.path, "rdivide", "double", &kRdivide},                         // 3
    {kRdivide.path, "eml_div", "double", &kEmlDiv},                           // 4
    {"", "mpower", "double", &kMpower},                                       // 5
    {kMpower.path, "power", "double", &kPower},                               // 6
    {kFltpower, "eml_scalar_eg", "double", &kEmlScalarEg},                    // 7
    {kFltpower, "eml_scalexp_alloc", "double", &kEmlScalexpAlloc},            // 8
    {kFltpower, "floor", "double", &kFloor},                                  // 9
    {kFloor.path, "eml_scalar_floor", "double", &kEmlScalarFloor},            // 10
    {kFltpower, "eml_error", "char", &kEmlError},                             // 11
    {"", "exp", "double", &kExp},                                             // 12
    {kExp.path, "eml_scalar_exp", "double", &kEmlScalarExp},                  // 13
    {"", "log", "double", &kLog},                                             // 14
    {kLog.path, "eml_error", "char", &kEmlError},                             // 15
    {kLog.path, "eml_scalar_log", "double", &kEmlScalarLog},                  // 16
    {kEmlScalarLog.path, "realmax", "char", &kRealmax},                       // 17
    {kRealmax.path, "eml_realmax", "char", &kEmlRealmax},                     // 18
    {kEmlRealmax.path, "eml_float_model", "char", &kEmlFloatModel},           // 19
    {kEmlRealmax.path, "mtimes", "double", &kMtimes},                         // 20
    {kEmlScalarLog.path, "mrdivide", "double", &kMrdivide},                   // 21
};

}  // namespace sfun
