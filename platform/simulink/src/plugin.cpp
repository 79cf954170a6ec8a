#include "simhost/plugin.h"

#include <dlfcn.h>

#include <map>
#include <system_error>

#include "call_guard.h"
#include "mathost.h"
#include "simhost/matlab_functions.h"

namespace simhost {
namespace {

// Loaded plug-ins by file, so that every open of one file shares one loaded library.
std::map<std::string, std::weak_ptr<Plugin>>& loaded_plugins() {
    static std::map<std::string, std::weak_ptr<Plugin>> plugins;
    return plugins;
}

}  // namespace

std::shared_ptr<Plugin> Plugin::open(std::string_view model, const std::filesystem::path& plugin_dir) {
    if (!is_plain_model_name(model))
        throw HostError("unknown model \"" + std::string(model) + "\": a model is named by a plain name (letters, digits, '_')");
    install_host_functions();

    const std::string module = std::string(model) + "_sfun";
    const std::filesystem::path file = plugin_dir / (module + ".mexa64");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw HostError("cannot load the plug-in of " + std::string(model) + ": no file " + file.string());
    const std::string key = std::filesystem::weakly_canonical(file, ec).string();

    auto& plugins = loaded_plugins();
    if (auto it = plugins.find(key); it != plugins.end()) {
        if (auto existing = it->second.lock()) return existing;
    }

    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw HostError("cannot load the plug-in " + file.string() + ": " + (why ? why : "unknown reason"));
    }
    void* entry = dlsym(handle, "mexFunction");
    if (!entry) {
        dlclose(handle);
        throw HostError("the plug-in " + file.string() + " does not export mexFunction");
    }

    std::shared_ptr<Plugin> plugin(new Plugin());
    plugin->model_ = std::string(model);
    plugin->module_ = module;
    plugin->file_ = file;
    plugin->handle_ = handle;
    plugin->entry_ = reinterpret_cast<MexFunctionPtr>(entry);
    plugins[key] = plugin;
    return plugin;
}

Plugin::~Plugin() {
    // A locked plug-in stays loaded (MATLAB keeps a locked MEX file); otherwise its exit
    // function runs and the library is unloaded.
    if (mathost::lock_count(module_) > 0) return;
    try {
        mathost::run_at_exit(module_);
    } catch (...) {
        // An exit function that fails cannot stop the unload.
    }
    dlclose(handle_);
}

int Plugin::lock_count() const { return mathost::lock_count(module_); }

CommandResult Plugin::command(std::span<const mxArray* const> args, int nlhs) const {
    CommandResult result;
    if (nlhs < 0) nlhs = 0;
    std::vector<const mxArray*> prhs(args.begin(), args.end());
    std::vector<mxArray*> plhs(static_cast<std::size_t>(nlhs) + 1, nullptr);
    result.outputs.resize(static_cast<std::size_t>(nlhs));
    {
        mathost::CallScope scope(module_);
        auto error = detail::catch_call_errors(module_, [&] {
            entry_(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
        });
        if (error) {
            result.error = error->message;
            result.identifier = error->identifier;
            return result;
        }
        for (int i = 0; i < nlhs; ++i) {
            if (!plhs[i]) continue;
            mxArray* kept = detail::adopt_output(plhs[i]);
            if (!kept) {
                result.outputs.clear();
                result.error = module_ + " returned an invalid array as result " + std::to_string(i + 1);
                return result;
            }
            result.outputs[i].reset(kept);
        }
    }
    result.ok = true;
    return result;
}

}  // namespace simhost
