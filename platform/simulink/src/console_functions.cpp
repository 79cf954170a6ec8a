// The host's general MATLAB functions: message, error, fprintf, disp, drawnow; the console
// capture; the registration of every host function into libmx.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host_functions.h"
#include "mathost.h"
#include "simhost/matlab_functions.h"
#include "text_arrays.h"

namespace simhost {
namespace {

using Args = std::span<const mxArray* const>;

// Throws on every path, and [[noreturn]] tells the compiler so. A check that ends in this call
// therefore guards the lines after it: they may rely on the tested condition without an else
// branch.
[[noreturn]] void raise(const char* identifier, const std::string& message) {
    throw mathost::MatlabError(identifier, message);
}

// Both members point to string literals in kCatalog, so message_text can return the text pointer
// without a copy and callers need not free it.
struct CatalogEntry {
    const char* identifier;
    const char* text;
};

// The host's message catalog.
constexpr CatalogEntry kCatalog[] = {
    {"Coder:toolbox:power_domainError",
     "Domain error: a negative number raised to a non-integer power has no real result."},
    {"Coder:toolbox:log_domainError",
     "Domain error: the logarithm of a negative number has no real result."},
};

// "component:mnemonic[:more]": parts of letters, digits, '_' and '-', each starting with a
// letter; this is how error() tells an identifier from a format.
bool looks_like_identifier(const std::string& s) {
    // At least one colon is required, so a plain word such as "failed" stays a format.
    if (s.find(':') == std::string::npos) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find(':', start);
        std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Rejects an empty part as well as a bad first character. "Value: %d" fails because its
        // second part starts with a space, and "Note:" fails because the part after the last colon
        // is empty.
        if (part.empty() || !std::isalpha(static_cast<unsigned char>(part[0]))) return false;
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
        if (end == std::string::npos) return true;
        // The colon was found inside the text, so this is at most s.size(). There substr still
        // returns an empty string instead of throwing, and the next round rejects it.
        start = end + 1;
    }
}

// Builds the 1x1 struct with the fields "identifier" and "message" that fn_error accepts as its
// first argument, so error(message(id)) raises the catalog text under that identifier. An
// identifier missing from the catalog is itself an error.
void fn_message(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1 || !detail::is_text(prhs[0]))
        raise("host:message:badIdentifier", "message: the first argument must be a message identifier (text).");
    const std::string id = detail::char_bytes(prhs[0]);
    const char* text = message_text(id);
    if (!text) raise("host:message:unknownIdentifier", "message: the message catalog has no entry '" + id + "'.");
    if (nrhs > 1) raise("host:message:tooManyArguments", "message: the message '" + id + "' takes no arguments.");
    const char* fields[] = {"identifier", "message"};
    mxArray* m = mxCreateStructMatrix(1, 1, 2, fields);
    mxSetField(m, 0, "identifier", mxCreateString(id.c_str()));
    mxSetField(m, 0, "message", mxCreateString(text));
    plhs[0] = m;
}

// Accepts three forms: a struct, a single text, and a format with data that may have an identifier
// in front. A return without a throw happens only when the resulting message is empty.
void fn_error(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1) raise("MATLAB:narginchk:notEnoughInputs", "Not enough input arguments.");
    const mxArray* first = prhs[0];
    if (mxIsStruct(first)) {
        // A message or an error struct: its "message", and its "identifier" when it has one.
        if (mxGetNumberOfElements(first) != 1)
            raise("host:error:badStruct", "error: a message or error struct must be 1x1.");
        const mxArray* message = mxGetField(first, 0, "message");
        // mxGetField gives NULL for a field the struct lacks. A missing identifier is accepted and
        // raised as an empty one, while one that is present must be text.
        const mxArray* identifier = mxGetField(first, 0, "identifier");
        if (!detail::is_text(message))
            raise("host:error:badStruct", "error: the struct must have a text field 'message'.");
        if (identifier && !detail::is_text(identifier))
            raise("host:error:badStruct", "error: the field 'identifier' must be a text.");
        const std::string text = detail::char_bytes(message);
        if (text.empty()) return;  // an empty message raises nothing, as in MATLAB
        // The struct's text is raised as it stands and does not pass through matlab_sprintf, so a
        // '%' or a backslash in it survives.
        throw mathost::MatlabError(identifier ? detail::char_bytes(identifier) : std::string(), text);
    }
    if (!detail::is_text(first))
        raise("host:error:badArgument", "error: the first argument must be a message, an error struct or a text.");
    const std::string head = detail::char_bytes(first);
    if (nrhs == 1) {
        if (head.empty()) return;
        throw mathost::MatlabError("", head);  // a single text is taken as it stands
    }
    std::string identifier;
    const mxArray* format = first;
    Args args(prhs + 1, static_cast<std::size_t>(nrhs - 1));
    // Reached only with two or more arguments, so prhs[1] exists and nrhs - 2 cannot go below
    // zero. For error("a:b", "x=%d", 3) the identifier is "a:b", the format is "x=%d" and the data
    // are the single 3.
    if (looks_like_identifier(head)) {
        identifier = head;
        format = prhs[1];
        args = Args(prhs + 2, static_cast<std::size_t>(nrhs - 2));
        if (!detail::is_text(format)) raise("host:error:badArgument", "error: the format after the identifier must be a text.");
    }
    const std::string text = matlab_sprintf(detail::char_bytes(format), args);
    if (text.empty()) return;
    throw mathost::MatlabError(identifier, text);
}

// A leading non-text argument is taken as the file identifier. `first` is then the index of the
// format: 0 without an identifier, 1 with one. Identifiers 1 and 2 both end in the same
// console_write.
void fn_fprintf(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    int first = 0;
    if (nrhs >= 1 && !mxIsChar(prhs[0])) {
        if (nrhs < 2 || !(mxIsNumeric(prhs[0]) && mxGetNumberOfElements(prhs[0]) == 1))
            raise("host:fprintf:badFormat", "fprintf: the format must be a text.");
        const double fid = mxGetScalar(prhs[0]);
        if (fid != 1 && fid != 2)
            raise("host:fprintf:badFileIdentifier", "fprintf: invalid file identifier; this host prints to the console only (1 or 2).");
        first = 1;
    }
    if (nrhs <= first || !mxIsChar(prhs[first])) raise("host:fprintf:badFormat", "fprintf: the format must be a text.");
    const std::string text = matlab_sprintf(detail::char_bytes(prhs[first]),
                                            Args(prhs + first + 1, static_cast<std::size_t>(nrhs - first - 1)));
    mathost::console_write(text);
    // The result is the number of bytes written, and it is created only when the caller asked for
    // an output.
    if (nlhs >= 1) plhs[0] = mxCreateDoubleScalar(static_cast<double>(text.size()));
}

// Puts three blanks before a non-negative number and two before a negative one, so that the digits
// line up: 5 gives "   5" and -5 gives "  -5", both four characters wide.
std::string integer_line(long double v, bool is_unsigned) {
    std::string digits = is_unsigned ? std::to_string(static_cast<unsigned long long>(v))
                                     : std::to_string(static_cast<long long>(v));
    const std::size_t width = digits.size() + (digits[0] == '-' ? 2 : 3);
    return std::string(width - digits.size(), ' ') + digits;
}

void fn_disp(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 1) raise("host:disp:arguments", "disp: exactly one argument expected.");
    const mxArray* x = prhs[0];
    if (mxIsEmpty(x)) return;
    if (mxIsChar(x) && mxGetNumberOfDimensions(x) == 2) {
        // Each row of the text on its own line.
        const std::string bytes = detail::char_bytes(x);
        const std::size_t rows = mxGetM(x), cols = mxGetN(x);
        std::string out;
        for (std::size_t r = 0; r < rows; ++r) {
            // MATLAB stores arrays by column, so the character at row r and column c is at c *
            // rows + r. In a 2x3 text, the first row is made of the bytes 0, 2 and 4.
            for (std::size_t c = 0; c < cols; ++c) out += bytes[c * rows + r];
            out += '\n';
        }
        mathost::console_write(out);
        return;
    }
    if ((mxIsNumeric(x) || mxIsLogical(x)) && mxGetNumberOfElements(x) == 1 && !mxIsComplex(x)) {
        std::string line;
        switch (mxGetClassID(x)) {
            case mxDOUBLE_CLASS:
            case mxSINGLE_CLASS:
                line = format_short(detail::numeric_values(x)[0]);
                break;
            case mxINT64_CLASS:
                // The 64-bit classes are read straight from the array data, because a double
                // cannot hold all their values exactly; 9007199254740993 is the first positive one
                // it would lose.
                line = integer_line(*static_cast<const int64_t*>(mxGetData(x)), false);
                break;
            case mxUINT64_CLASS:
                line = integer_line(*static_cast<const uint64_t*>(mxGetData(x)), true);
                break;
            default:  // the smaller integer classes and logical
                line = integer_line(detail::numeric_values(x)[0], false);
        }
        mathost::console_write(line + "\n");
        return;
    }
    raise("host:disp:unsupported", std::string("disp: this host shows real scalars and text only, not a ") +
                                       std::to_string(mxGetM(x)) + "x" + std::to_string(mxGetN(x)) + " " +
                                       (mxIsComplex(x) ? "complex " : "") + mxGetClassName(x) + ".");
}

// Accepts any arguments and does nothing, so that code calling drawnow runs on this host.
void fn_drawnow(int, mxArray*[], int, const mxArray*[]) {}

// The active captures, innermost last. The list holds plain addresses and owns nothing; as a
// function-local static it is built at first use.
std::vector<ConsoleCapture*>& captures() {
    static std::vector<ConsoleCapture*> stack;
    return stack;
}

}  // namespace

const char* message_text(std::string_view identifier) {
    for (const auto& entry : kCatalog)
        if (identifier == entry.identifier) return entry.text;
    return nullptr;
}

// Only the first capture installs the sink, which looks up the innermost one at each write. With
// nested captures, text goes to the newest alone and the outer ones do not see it. The object must
// stay at its address until its destructor has run.
ConsoleCapture::ConsoleCapture() {
    captures().push_back(this);
    if (captures().size() == 1) {
        mathost::set_console_sink([](std::string_view text) {
            if (!captures().empty()) captures().back()->text_.append(text);
        });
    }
}

ConsoleCapture::~ConsoleCapture() {
    auto& stack = captures();
    // Removes this object wherever it stands in the list, so captures need not end in reverse
    // order. The sink is taken out only when no capture is left.
    std::erase(stack, this);
    if (stack.empty()) mathost::set_console_sink(nullptr);
}

// The swap leaves text_ empty, so a later call returns only what was written since this one.
std::string ConsoleCapture::take() {
    std::string out;
    out.swap(text_);
    return out;
}

void install_host_functions() {
    static bool installed = false;
    // Later calls return here, so the registrations run once per process.
    if (installed) return;
    installed = true;
    mathost::register_function("message", fn_message);
    mathost::register_function("error", fn_error);
    mathost::register_function("fprintf", fn_fprintf);
    mathost::register_function("disp", fn_disp);
    mathost::register_function("drawnow", fn_drawnow);
    detail::install_stateflow_functions();
    detail::install_sim_state_functions();
}

}  // namespace simhost
