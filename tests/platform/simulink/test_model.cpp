// Model descriptions: names, the checks of a description, and the project's own models.
#include <gtest/gtest.h>

#include <string>

#include "simhost/model.h"

namespace {

using simhost::HostError;

// Accepted names begin with a letter and go on with letters, digits or underscores. The refused
// ones include separators, dots, a leading digit or underscore, and a trailing newline, which a
// check that stops at the line end would let through.
TEST(ModelNames, OnlyPlainNamesAreModels) {
    for (const char* good : {"Brennick", "a", "Model_2", "Brennick_sfun"}) EXPECT_TRUE(simhost::is_plain_model_name(good)) << good;
    for (const char* bad : {"", "../Brennick", "a/b", "/etc/passwd", "1abc", "_x", ".hidden", "a b", "Bren.json", "a\\b",
                            "Brennick\n"})
        EXPECT_FALSE(simhost::is_plain_model_name(bad)) << bad;
    // 63 characters is MATLAB's own limit for names, so the pair tests both sides of the boundary.
    EXPECT_TRUE(simhost::is_plain_model_name(std::string(63, 'a')));
    EXPECT_FALSE(simhost::is_plain_model_name(std::string(64, 'a')));
}

// Names written like paths must get the same "unknown model" answer as a name that does not exist,
// so that a name cannot lead to a file elsewhere.
TEST(ModelDescriptions, RefusesPathLikeAndUnknownNames) {
    const simhost::Paths paths{FAKE_PLUGIN_DIR, FAKE_MODELS_DIR};
    for (const char* name : {"../models/Fakemodel", "fixtures/models/Fakemodel", "Nope", ""}) {
        try {
            simhost::load_model(name, paths);
            ADD_FAILURE() << "loaded " << name;
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find("unknown model"), std::string::npos) << e.what();
        }
    }
    // Broken fails to load and yet appears in the list below: listing the models does not depend
    // on their descriptions being valid.
    EXPECT_THROW(simhost::load_model("Broken", paths), HostError);
    EXPECT_EQ(simhost::load_model("Fakemodel", paths).blocks.size(), 10u);
    const auto known = simhost::known_models(paths);
    // Comparing whole vectors also fixes the order of the names, here alphabetical.
    EXPECT_EQ(known, (std::vector<std::string>{"Broken", "Fakemodel", "Ghost"}));
}

// Builds a valid description of one block and puts the given text before that block's closing
// brace. The text must therefore begin with a comma, as in , "checksum": "abc", or be empty.
std::string block(const std::string& members) {
    return R"({"model": "M", "blocks": [{"path": "M/B", "handle": 1.5, "chart": 1, "inputs": ["a"], "outputs": ["b"])" +
           members + "}]}";
}

// Some cases hold two faults and so pin the order of the checks. An empty block list together with
// the member "extra" must be reported as the unknown member, and an empty list under the model
// "Other" as the wrong model, so both checks come before the one for a non-empty list.
TEST(ModelDescriptions, ReportsEachFault) {
    struct Case {
        std::string json;
        const char* expected;
    };
    const Case cases[] = {
        {"{ not json", "not valid JSON"},
        {"[]", "must be a JSON object"},
        {R"({"model": "Other", "blocks": []})", "describes the model \"Other\""},
        {R"({"model": "M"})", "missing member \"blocks\""},
        {R"({"model": "M", "blocks": []})", "non-empty list"},
        {R"({"model": "M", "blocks": [], "extra": 1})", "unknown member \"extra\""},
        {block(R"(, "input": ["x"])"), "unknown member \"input\""},
        {R"({"model": "M", "blocks": [{"path": "Other/B", "handle": 1, "chart": 1, "inputs": [], "outputs": []}]})",
         "must start with \"M/\""},
        {R"({"model": "M", "blocks": [{"path": "M/B", "handle": -1, "chart": 1, "inputs": [], "outputs": []}]})",
         "finite number above 0"},
        {R"({"model": "M", "blocks": [{"path": "M/B", "handle": 1, "chart": 0, "inputs": [], "outputs": []}]})",
         "whole number from 1"},
        {R"({"model": "M", "blocks": [{"path": "M/B", "handle": 1, "chart": 1.5, "inputs": [], "outputs": []}]})",
         "whole number from 1"},
        {R"({"model": "M", "blocks": [{"path": "M/B", "handle": 1, "chart": 1, "inputs": ["a", "a"], "outputs": []}]})",
         "appears twice"},
        {R"({"model": "M", "blocks": [{"path": "M/B", "handle": 1, "chart": 1, "inputs": [3], "outputs": []}]})",
         "must be a text"},
        {R"({"model": "M", "blocks": [{"path": "M/B", "handle": 1, "chart": 1, "inputs": [], "outputs": []},
                                      {"path": "M/C", "handle": 2, "chart": 1, "inputs": [], "outputs": []}]})",
         "described twice"},
        {R"({"model": "M", "blocks": [{"path": "M/B", "handle": 1, "chart": 1, "inputs": [], "outputs": []},
                                      {"path": "M/C", "handle": 1, "chart": 2, "inputs": [], "outputs": []}]})",
         "handle is used twice"},
    };
    for (const auto& c : cases) {
        try {
            simhost::parse_model_description(c.json, "M", "M.json");
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const HostError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the message begins with the source name handed to the parser.
            EXPECT_EQ(what.rfind("M.json: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
        }
    }
    // The same helper with a member the parser knows is accepted, which shows that the refusal of
    // "input" above comes from that member and not from the helper's text.
    const auto model = simhost::parse_model_description(block(R"(, "checksum": "abc")"), "M", "M.json");
    EXPECT_EQ(model.blocks.at(0).checksum, "abc");
}

// The project's model descriptions: every chart with its ports in port order.
struct Ports {
    int chart;
    // Compared as whole vectors, so a changed port order fails just like a changed name.
    std::vector<std::string> inputs, outputs;
};

// Compares the counts first and then looks up each expected chart by its number. As the expected
// numbers differ from each other, equal counts and successful lookups together rule out an extra
// chart. The order of the blocks in the description plays no part.
void expect_ports(const char* model_name, const std::vector<Ports>& expected) {
    const simhost::Paths paths{".", HP_MODELS_DIR};
    const auto model = simhost::load_model(model_name, paths);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(model.blocks.size(), expected.size()) << model_name;
    for (const auto& e : expected) {
        const auto* b = model.find_chart(e.chart);
        ASSERT_NE(b, nullptr) << model_name << " chart " << e.chart;
        EXPECT_EQ(b->inputs, e.inputs) << model_name << " chart " << e.chart;
        EXPECT_EQ(b->outputs, e.outputs) << model_name << " chart " << e.chart;
        EXPECT_EQ(b->path.rfind(std::string(model_name) + "/", 0), 0u);
    }
}

// Kept in chart order, with chart n at index n - 1. The Quessark test replaces entries by index
// and depends on this.
const std::vector<Ports> kBrennick = {
    {1, {"N", "Tee", "BP", "h1", "v1", "cyl", "Vpmh"}, {"P", "Tm", "h2", "qmff"}},
    {2, {"T", "P"}, {"v"}},
    {3, {"Tee", "h2", "qmff", "qveau", "eff"}, {"HP", "h3", "Tse", "Pcond"}},
    {4, {"P"}, {"T"}},
    {5, {"T", "P", "v"}, {"H"}},
    {6, {"qmff", "hmax", "h3", "eff"}, {"Pevapo", "h1"}},
    {7, {"P", "h", "v", "T1max", "T3"}, {"T1", "v1"}},
    {8, {"Tm"}, {"P", "N"}},
    {9, {"T"}, {"BP"}},
};

TEST(ProjectModels, BrennickHasItsNineCharts) { expect_ports("Brennick", kBrennick); }

TEST(ProjectModels, TolvaineHasNoChart8AndTheMotorAsChart10) {
    std::vector<Ports> tolvaine;
    // Chart 8 turns into chart 10 with the same ports, and the other entries are taken over
    // unchanged, so the count stays at nine.
    for (const auto& p : kBrennick) tolvaine.push_back(p.chart == 8 ? Ports{10, p.inputs, p.outputs} : p);
    expect_ports("Tolvaine", tolvaine);
}

TEST(ProjectModels, QuessarkChangesTheCondenserAndMotorPorts) {
    std::vector<Ports> quessark = kBrennick;
    // Index 2 is chart 3, which loses the input "qveau" and the output "Tse".
    quessark[2] = {3, {"Tee", "h2", "qmff", "eff"}, {"HP", "h3", "Pcond"}};
    // Index 7 is chart 8, which gains the inputs "Teau" and "Tcons".
    quessark[7] = {8, {"Tm", "Teau", "Tcons"}, {"P", "N"}};
    expect_ports("Quessark", quessark);
}

}  // namespace
