#include "simhost/plugin.h"

#include <dlfcn.h>

#include <map>
#include <system_error>

#include "call_guard.h"
#include "mathost.h"
#include "simhost/matlab_functions.h"

namespace simhost {
namespace {

// Loaded plug-ins by file, so that every open of one file shares one loaded library. The
// registry keeps each one loaded until the process ends (its exit function then runs and the
// library is unloaded, unless it is locked) or until an explicit unload.
std::map<std::string, std::shared_ptr<Plugin>>& loaded_plugins() {
    static std::map<std::string, std::shared_ptr<Plugin>> plugins;
    return plugins;
}

// The registry's key of a plug-in file.
std::string key_of(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::weakly_canonical(file, ec).string();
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
    const std::string key = key_of(file);

    auto& plugins = loaded_plugins();
    if (auto it = plugins.find(key); it != plugins.end()) return it->second;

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

bool Plugin::unload(std::string_view model, const std::filesystem::path& plugin_dir) {
    if (!is_plain_model_name(model)) return false;
    auto& plugins = loaded_plugins();
    const auto it = plugins.find(key_of(plugin_dir / (std::string(model) + "_sfun.mexa64")));
    if (it == plugins.end()) return false;
    // In use by a simulation, or locked in MATLAB (mexLock): it stays loaded.
    if (it->second.use_count() > 1 || it->second->lock_count() > 0) return false;
    plugins.erase(it);  // the last reference: the exit function runs, the library is unloaded
    return true;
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
