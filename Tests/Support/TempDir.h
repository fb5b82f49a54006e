#pragma once
// A fresh folder for a test, removed with all it holds when its owner goes, so that runs leave
// nothing behind in /tmp.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tempdir_detail {

inline std::string makeUnder(const std::filesystem::path& base, const std::string& prefix) {
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// The folders of one test program lie in a folder of its own, removed when the program ends: a
// background thread that writes into a test's folder after the test removed it (a picture saved to
// the disk cache late) brings it back only until then.
inline const std::string& programRoot() {
    static const struct Root {
        std::string path;
        Root() {
            std::error_code ec;
            std::filesystem::path base = std::filesystem::temp_directory_path(ec);
            if (ec) base = "/tmp";
            path = makeUnder(base, "plumet-tests-" + std::to_string(::getpid()));
            if (path.empty()) path = base.string();
        }
        ~Root() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } root;
    return root.path;
}

}  // namespace tempdir_detail

class TempDir {
public:
    TempDir() = default;
    explicit TempDir(const std::string& prefix) { create(prefix); }
    ~TempDir() { remove(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}
    TempDir& operator=(TempDir&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, std::string());
        }
        return *this;
    }

    // Replaces the folder held (removing it) with a new one; "" when none could be made.
    const std::string& create(const std::string& prefix) {
        remove();
        path_ = tempdir_detail::makeUnder(tempdir_detail::programRoot(), prefix);
        return path_;
    }
    void remove() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }
    const std::string& path() const { return path_; }
    bool empty() const { return path_.empty(); }

private:
    std::string path_;
};
