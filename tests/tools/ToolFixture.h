#ifndef ZANSVM_TESTS_TOOLS_TOOLFIXTURE_H
#define ZANSVM_TESTS_TOOLS_TOOLFIXTURE_H

// What the tool's end-to-end tests share: a fresh folder per test, file
// helpers and checks of the tool's outputs.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolFiles.h"
#include "ToolRunner.h"

namespace tooltest {

namespace fs = std::filesystem;

// The number after `label` in the tool's output; NaN when absent.
inline double NumberAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::stod(text.substr(at + label.size()));
}

inline bool ValidPmml(const fs::path& file) {
    const std::string schemaPath = std::string(ZANSVM_TEST_DATA) + "/pmml-3-1.xsd";
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schemaPath.c_str());
    xmlSchemaPtr schema = parser ? xmlSchemaParse(parser) : nullptr;
    xmlSchemaValidCtxtPtr validator = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
    const bool valid = validator != nullptr && xmlSchemaValidateFile(validator, file.c_str(), 0) == 0;
    if (validator) xmlSchemaFreeValidCtxt(validator);
    if (schema) xmlSchemaFree(schema);
    if (parser) xmlSchemaFreeParserCtxt(parser);
    return valid;
}

inline std::string Describe(const RunResult& r) {
    return "exit " + std::to_string(r.exitCode) + " signal " + std::to_string(r.termSignal) + "\nstdout:\n" + r.out +
           "\nstderr:\n" + r.err;
}

// Five normal predictors and a random label p, q or r: the optimiser needs
// long on it, so a signal comes while it works.
inline std::string RandomLabelData(int rows) {
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::string text = "a,b,c,d,e,label\n";
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < 5; ++k) text += std::to_string(noise(rng)) + ",";
        text += "pqr"[rng() % 3];
        text += "\n";
    }
    return text;
}

class ToolFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suites may share test names; ctest runs them at the same time.
        dir = fs::path(ZANSVM_TOOL_TEST_DIR) / (std::string(test->test_suite_name()) + "." + test->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(dir / name, std::ios::binary) << content;
        return Path(name);
    }

    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir;
};

}  // namespace tooltest

#endif
