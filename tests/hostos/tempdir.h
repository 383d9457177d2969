/*
 * Gives tests a private folder and simple ways to write and read whole files in it. Any path built
 * with the / operator lies under the folder, and the destructor removes it all.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace Kasumiba::HostOs::Check {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir
{
public:
    TempDir()
    {
        std::random_device random;
        for (;;) {
            m_path = std::filesystem::temp_directory_path()
                     / ("kasumiba-test-" + std::to_string(random()));
            std::error_code error;
            // create_directory() answers false when the name is already there, so another number
            // is tried instead of sharing a folder.
            if (std::filesystem::create_directory(m_path, error))
                break;
        }
    }
    ~TempDir()
    {
        std::error_code error;
        // A test may have taken write permission away, which would stop the removal. Errors are
        // dropped, as a destructor must not throw.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(m_path, error);
    }
    // A copy would remove the same folder a second time.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void writeBytes(const std::filesystem::path &path, const std::string &bytes)
{
    // Binary mode stops Windows from turning line feeds into two characters.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::filesystem::path &path)
{
    // A missing file reads as an empty string, so an empty result does not prove that the file
    // exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace Kasumiba::HostOs::Check
