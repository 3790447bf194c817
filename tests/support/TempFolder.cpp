/*
 * Makes a uniquely named folder under the system's temporary one, resolves names against it and
 * removes the tree at the end.
 */
#include "support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vorn::test {

TempFolder::TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "XXXXXX";
    // Replaces the X's in place, so `pattern` then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), pattern);
    }
    root = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // With an error code given, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(root, ignored);
}

std::string TempFolder::write(std::string_view name, std::string_view content) const {
    const std::filesystem::path file = root / name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes with this statement, so the content is written out before the
    // path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::string TempFolder::read(std::string_view name) const {
    std::ostringstream content;
    content << std::ifstream(root / name, std::ios::binary).rdbuf();
    return content.str();
}

} // namespace vorn::test
