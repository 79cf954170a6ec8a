// Catching what a plug-in call lets escape (internal to the host library).
#ifndef HP_PLATFORM_SIMULINK_SRC_CALL_GUARD_H
#define HP_PLATFORM_SIMULINK_SRC_CALL_GUARD_H

#include <exception>
#include <optional>
#include <string>

#include "mathost.h"

namespace simhost::detail {

struct CallError {
    std::string message;
    std::string identifier;
    bool matlab = false;  // a MATLAB error; false: a foreign C++ exception
};

// Runs `body` and turns whatever escapes it into a CallError. Run it inside the call's
// CallScope, so that whatever the call left in the records is still alive afterwards.
template <class Body>
std::optional<CallError> catch_call_errors(const std::string& module, Body&& body) {
    try {
        body();
        return std::nullopt;
    } catch (const mathost::MatlabError& e) {
        return CallError{e.message, e.identifier, true};
    } catch (const std::exception& e) {
        return CallError{module + " let a C++ exception escape: " + e.what(), "", false};
    } catch (...) {
        return CallError{module + " let an unknown exception escape", "", false};
    }
}

// Takes an array that a plug-in call hands to the host into the host's ownership; call it
// inside the call's scope. A fresh array of the call is claimed as it is; anything else (an
// input handed back, an array the plug-in keeps, an array handed over twice) is copied, so
// that the host never frees what others still own. nullptr for an invalid array.
inline mxArray* adopt_output(mxArray* out) {
    switch (mathost::ownership(out)) {
        case mathost::Ownership::temporary:
            mathost::claim(out);
            return out;
        case mathost::Ownership::caller:
        case mathost::Ownership::persistent:
        case mathost::Ownership::contained: {
            mxArray* copy = mxDuplicateArray(out);
            mathost::claim(copy);
            return copy;
        }
        case mathost::Ownership::invalid:
            break;
    }
    return nullptr;
}

}  // namespace simhost::detail

#endif  // HP_PLATFORM_SIMULINK_SRC_CALL_GUARD_H
