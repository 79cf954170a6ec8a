// Model descriptions: what the host knows of a model, as a user of the model would.
//
// A model description (models/<Model>.json) lists the model's blocks: block path, block
// handle, chart file number and the names of the input ports (port 0 first) and output
// ports (port 1 first). Optional per block: "checksum", the chart's autoinheritance
// check-sum text (lets the host compare its port counts with the plug-in's own answer), and
// "specialization", the text the host answers for the block's specialization.
//
//   {
//     "model": "Brennick",
//     "blocks": [
//       { "path": "Brennick/Specific volume", "handle": 102.0001, "chart": 2,
//         "inputs": ["T", "P"], "outputs": ["v"] },
//       ...
//     ]
//   }
//
// A model is named by a plain name (a letter, then letters, digits or '_'; at most 63
// characters): never a path. The host opens only <models dir>/<name>.json and
// <plug-in dir>/<name>_sfun.mexa64 for it.
#ifndef HP_PLATFORM_SIMULINK_SIMHOST_MODEL_H
#define HP_PLATFORM_SIMULINK_SIMHOST_MODEL_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace simhost {

// A failure of the host itself: a refused model name, a missing or broken description, a
// plug-in that cannot be loaded, a block handle in use twice.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BlockSpec {
    std::string path;                  // "Brennick/Specific volume"
    double handle = 0;                 // the block's handle known to MATLAB (finite, > 0)
    int chart = 0;                     // chart file number (>= 1)
    std::vector<std::string> inputs;   // input port names, port 0 first
    std::vector<std::string> outputs;  // output port names, port 1 first
    std::string checksum;              // autoinheritance check-sum text; "" = unknown
    std::string specialization;        // specialization text answered for the block

    int num_inputs() const { return static_cast<int>(inputs.size()); }
    int num_outputs() const { return static_cast<int>(outputs.size()); }
};

struct ModelSpec {
    std::string name;               // "Brennick"
    std::vector<BlockSpec> blocks;  // in description order; chart numbers are unique

    const BlockSpec* find_chart(int chart) const;  // nullptr when the model has no such chart
    std::vector<int> charts() const;               // chart file numbers in ascending order
    std::string plugin_module() const { return name + "_sfun"; }  // "Brennick_sfun"
};

// Where the host finds model descriptions and plug-ins.
struct Paths {
    std::filesystem::path plugin_dir;  // <Model>_sfun.mexa64
    std::filesystem::path models_dir;  // <Model>.json

    // The directory of the running program (build/bin) and its models/ folder.
    static Paths defaults();
};

// A letter, then letters, digits or '_', at most 63 characters.
bool is_plain_model_name(std::string_view name);

// Parses and checks a description; `expected_name` is the name it was looked up by (the
// "model" member must equal it). Throws HostError naming `origin` and the fault.
ModelSpec parse_model_description(std::string_view json_text, std::string_view expected_name,
                                  std::string_view origin);

// Reads <models dir>/<name>.json. A name that is not plain, or names no description, is
// refused with HostError ("unknown model").
ModelSpec load_model(std::string_view name, const Paths& paths);

// Plain names that have a description in the models directory, sorted.
std::vector<std::string> known_models(const Paths& paths);

}  // namespace simhost

#endif  // HP_PLATFORM_SIMULINK_SIMHOST_MODEL_H
