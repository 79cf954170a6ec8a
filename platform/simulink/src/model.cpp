/*
 * Turns a model's JSON description into a ModelSpec and refuses anything that breaks the format.
 * load_model checks the name, existence and size of the file before reading it, then passes the
 * text to parse_model_description, which sends the values through a Checker. The first violation
 * throws HostError with the origin in front, so a returned ModelSpec has passed the whole check.
 * known_models goes by file names alone and opens none of the files, so a name it lists can still
 * fail to load.
 */
#include "simhost/model.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace simhost {
namespace {

using nlohmann::json;

// Limits that keep a broken or hostile description from costing much.
constexpr std::uintmax_t kMaxDescriptionBytes = 1u << 20;
constexpr std::size_t kMaxBlocks = 1000;
constexpr std::size_t kMaxPorts = 64;
constexpr std::size_t kMaxTextLength = 255;

class Checker {
public:
    // Keeps a view, not a copy, so the origin text must outlive the Checker.
    explicit Checker(std::string_view origin) : origin_(origin) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw HostError(std::string(origin_) + ": " + what);
    }

    void only_members(const json& object, std::initializer_list<const char*> allowed,
                      const std::string& where) const {
        // Refusing unknown members makes a misspelt optional one, such as "checksums", an error
        // instead of a silently missing value.
        for (const auto& item : object.items()) {
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const char* name) { return item.key() == name; })) {
                fail(where + ": unknown member \"" + item.key() + "\"");
            }
        }
    }

    const json& member(const json& object, const char* name, const std::string& where) const {
        auto it = object.find(name);
        if (it == object.end()) fail(where + ": missing member \"" + name + "\"");
        return *it;
    }

    std::string text(const json& value, const std::string& where, bool allow_empty) const {
        if (!value.is_string()) fail(where + " must be a text");
        const auto& s = value.get_ref<const std::string&>();
        if (!allow_empty && s.empty()) fail(where + " must not be empty");
        if (s.size() > kMaxTextLength) fail(where + " is longer than 255 characters");
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 text would be
        // negative there and count as control characters.
        if (std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            fail(where + " holds a control character");
        return s;
    }

    std::vector<std::string> names(const json& value, const std::string& where) const {
        if (!value.is_array()) fail(where + " must be a list of port names");
        if (value.size() > kMaxPorts) fail(where + " lists more than 64 ports");
        std::vector<std::string> out;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::string name = text(value[i], where + "[" + std::to_string(i) + "]", false);
            if (!seen.insert(name).second) fail(where + ": port name \"" + name + "\" appears twice");
            out.push_back(std::move(name));
        }
        return out;
    }

private:
    std::string_view origin_;
};

}  // namespace

// The pointer leads into blocks and is valid only until that vector changes or the ModelSpec goes
// away.
const BlockSpec* ModelSpec::find_chart(int chart) const {
    for (const auto& block : blocks)
        if (block.chart == chart) return &block;
    return nullptr;
}

std::vector<int> ModelSpec::charts() const {
    std::vector<int> out;
    for (const auto& block : blocks) out.push_back(block.chart);
    std::sort(out.begin(), out.end());
    return out;
}

// The name becomes part of a file name, and these rules leave no room for '/' or '.', so the path
// built from it cannot leave its directory. "a1_b" passes; "1a", "_a" and a name of 64 characters
// do not.
bool is_plain_model_name(std::string_view name) {
    if (name.empty() || name.size() > 63) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || digit(c) || c == '_'; });
}

Paths Paths::defaults() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path dir = ec ? std::filesystem::current_path() : exe.parent_path();
    return Paths{dir, dir / "models"};
}

ModelSpec parse_model_description(std::string_view json_text, std::string_view expected_name,
                                  std::string_view origin) {
    Checker check(origin);
    json doc;
    try {
        doc = json::parse(json_text.begin(), json_text.end());
    } catch (const json::exception& e) {
        check.fail(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object()) check.fail("the description must be a JSON object");
    check.only_members(doc, {"model", "description", "blocks"}, "the description");

    ModelSpec model;
    model.name = check.text(check.member(doc, "model", "the description"), "\"model\"", false);
    // Catches a description that was copied or renamed without changing the name inside.
    if (model.name != expected_name)
        check.fail("describes the model \"" + model.name + "\", not \"" + std::string(expected_name) + "\"");
    // The text is checked but not kept in the ModelSpec.
    if (auto it = doc.find("description"); it != doc.end()) check.text(*it, "\"description\"", true);

    const json& blocks = check.member(doc, "blocks", "the description");
    if (!blocks.is_array() || blocks.empty()) check.fail("\"blocks\" must be a non-empty list");
    if (blocks.size() > kMaxBlocks) check.fail("\"blocks\" lists more than 1000 blocks");

    std::set<int> charts;
    std::set<double> handles;
    std::set<std::string> paths;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string where = "block " + std::to_string(i);
        const json& b = blocks[i];
        if (!b.is_object()) check.fail(where + " must be a JSON object");
        check.only_members(b, {"path", "handle", "chart", "inputs", "outputs", "checksum", "specialization"}, where);

        BlockSpec block;
        block.path = check.text(check.member(b, "path", where), where + " \"path\"", false);
        // rfind from position 0 is a prefix test. For model "m", "m/Chart" passes, while "m/" has
        // size 2 = 1 + 1 and is refused because no block name follows.
        if (block.path.rfind(model.name + "/", 0) != 0 || block.path.size() == model.name.size() + 1)
            check.fail(where + ": the path \"" + block.path + "\" must start with \"" + model.name + "/\" and name a block");

        const json& handle = check.member(b, "handle", where);
        if (!handle.is_number()) check.fail(where + ": \"handle\" must be a number");
        block.handle = handle.get<double>();
        // 0 must stay free: block_by_handle takes it to mean the block whose method is running.
        if (!std::isfinite(block.handle) || block.handle <= 0)
            check.fail(where + ": \"handle\" must be a finite number above 0");

        const json& chart = check.member(b, "chart", where);
        // The type test comes first because get would throw a JSON exception on a text, and that
        // would not be a HostError. The upper bound is tested before the cast below, so the value
        // fits an int.
        if (!chart.is_number_integer() || chart.get<long long>() < 1 || chart.get<long long>() > 1000000)
            check.fail(where + ": \"chart\" must be a whole number from 1");
        block.chart = static_cast<int>(chart.get<long long>());

        block.inputs = check.names(check.member(b, "inputs", where), where + " \"inputs\"");
        block.outputs = check.names(check.member(b, "outputs", where), where + " \"outputs\"");
        if (auto it = b.find("checksum"); it != b.end())
            block.checksum = check.text(*it, where + " \"checksum\"", true);
        if (auto it = b.find("specialization"); it != b.end())
            block.specialization = check.text(*it, where + " \"specialization\"", true);

        // Charts, handles and paths each identify one block; find_chart returns the first match,
        // so a second block with the same chart could not be reached.
        if (!charts.insert(block.chart).second)
            check.fail(where + ": chart " + std::to_string(block.chart) + " is described twice");
        if (!handles.insert(block.handle).second) check.fail(where + ": its handle is used twice");
        if (!paths.insert(block.path).second) check.fail(where + ": the path \"" + block.path + "\" is used twice");
        model.blocks.push_back(std::move(block));
    }
    return model;
}

ModelSpec load_model(std::string_view name, const Paths& paths) {
    if (!is_plain_model_name(name))
        throw HostError("unknown model \"" + std::string(name) + "\": a model is named by a plain name (letters, digits, '_')");
    const std::filesystem::path file = paths.models_dir / (std::string(name) + ".json");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw HostError("unknown model \"" + std::string(name) + "\" (no description " + file.string() + ")");
    // On failure file_size returns the largest value and sets ec, so an unreadable size is refused
    // too. The call comes before || and so has set ec when it is tested.
    if (std::filesystem::file_size(file, ec) > kMaxDescriptionBytes || ec)
        throw HostError(file.string() + ": the description is larger than 1 MiB or unreadable");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Copying the buffer does not touch the state of in, so this test catches a file that could
    // not be opened. An empty file goes on to the parser, which refuses it as invalid JSON.
    if (!in && !in.eof()) throw HostError(file.string() + ": cannot be read");
    return parse_model_description(text.str(), name, file.string());
}

std::vector<std::string> known_models(const Paths& paths) {
    std::vector<std::string> out;
    std::error_code ec;
    // With ec, a directory that cannot be opened yields an empty range, so the result is an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(paths.models_dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::string stem = entry.path().stem().string();
        if (is_plain_model_name(stem)) out.push_back(stem);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace simhost
