// The configuration parser. The input is a file called "self", so that it can include itself.

#include "support/Fuzz.h"

#include <vorn/os/Property.h>
#include <vorn/os/impl/Logger.h>

#include <filesystem>
#include <fstream>

using namespace vorn::os;

void fuzzOne(std::string_view input) {
    impl::Logger::get().setVerbosity(-1);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "self";
    std::ofstream(file, std::ios::binary) << input;

    Property config;
    config.fromConfigFile(file.string());
    config.toString();
}
