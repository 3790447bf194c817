#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::test {

/// A fresh folder that is removed with all it holds.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return root; }
    std::string path(std::string_view name) const { return root / name; }

    /// Writes a file, and the folders that lead to it. Gives its path.
    std::string write(std::string_view name, std::string_view content) const;

    /// The content of a file; empty when there is none.
    std::string read(std::string_view name) const;

private:
    std::filesystem::path root;
};

} // namespace vorn::test
