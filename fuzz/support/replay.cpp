#include "Fuzz.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

/// Stands in for libFuzzer: feeds the target every file of a folder, and fails when there is none.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    int inputs = 0;
    for (const auto& file : std::filesystem::directory_iterator(argv[1])) {
        std::fprintf(stderr, "replaying %s\n", file.path().c_str());
        std::ostringstream content;
        content << std::ifstream(file.path(), std::ios::binary).rdbuf();
        fuzzOne(content.str());
        ++inputs;
    }
    return inputs > 0 ? 0 : 1;
}
