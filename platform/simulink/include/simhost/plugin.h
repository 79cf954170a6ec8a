// Plug-in loader and MATLAB command calls.
//
// A plug-in is the MEX file <plug-in dir>/<Model>_sfun.mexa64 of a known model; its only
// entry is mexFunction. The host loads each file once per process (later opens share it) and
// keeps it loaded, as MATLAB keeps a MEX file across simulations, until the process ends or
// an explicit unload (Plugin::unload): what the plug-in holds in its own globals lives that
// long. A plug-in that holds a lock in MATLAB (mexLock) is never unloaded.
//
// Every call into the plug-in runs inside a mathost::CallScope for the plug-in's module
// ("Brennick_sfun"), so the arrays it makes and does not keep are freed at the end of the
// call, and its locks are counted for that module.
#ifndef HP_PLATFORM_SIMULINK_SIMHOST_PLUGIN_H
#define HP_PLATFORM_SIMULINK_SIMHOST_PLUGIN_H

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "matrix.h"
#include "simhost/model.h"

namespace simhost {

struct ArrayDeleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
// An array the host (or a test) owns.
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

using MexFunctionPtr = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// The outcome of one MATLAB command call of a plug-in.
struct CommandResult {
    bool ok = false;
    std::string error;       // MATLAB error text when !ok
    std::string identifier;  // its identifier ("" for mexErrMsgTxt)
    std::vector<ArrayPtr> outputs;  // nlhs entries; an entry the plug-in did not set is null
};

class Plugin {
public:
    // Loads (or finds loaded) the plug-in of `model`. The name must be plain
    // (is_plain_model_name); the file must exist and export mexFunction. Throws HostError.
    static std::shared_ptr<Plugin> open(std::string_view model, const std::filesystem::path& plugin_dir);

    // Unloads the plug-in of `model` (as MATLAB's clear does): its exit function (mexAtExit)
    // runs and the library is closed; a later open loads it afresh. Refused (false) while a
    // simulation or another holder still uses it or while it is locked (mexLock), and false
    // when it is not loaded; true when it was unloaded.
    static bool unload(std::string_view model, const std::filesystem::path& plugin_dir);

    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& model() const { return model_; }    // "Brennick"
    const std::string& module() const { return module_; }  // "Brennick_sfun"
    const std::filesystem::path& file() const { return file_; }
    MexFunctionPtr entry() const { return entry_; }
    int lock_count() const;

    // MATLAB command call: <module>(args...) with nlhs results. The arguments stay the
    // caller's. Errors are caught and returned, never thrown; the outputs belong to the
    // result.
    CommandResult command(std::span<const mxArray* const> args, int nlhs = 1) const;

private:
    Plugin() = default;
    std::string model_;
    std::string module_;
    std::filesystem::path file_;
    void* handle_ = nullptr;
    MexFunctionPtr entry_ = nullptr;
};

}  // namespace simhost

#endif  // HP_PLATFORM_SIMULINK_SIMHOST_PLUGIN_H
