#include "engine/core/assets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace eng {
namespace {
std::string& assetsDirRef() {
    static std::string d = "assets";
    return d;
}
std::string& generatedDirRef() {
    static std::string d = "build/generated";
    return d;
}
unsigned& revisionRef() {
    static unsigned r = 0;
    return r;
}
} // namespace

void Assets::setDirectories(std::string assetsDir, std::string generatedDir) {
    if (assetsDir == assetsDirRef() && generatedDir == generatedDirRef()) {
        return;
    }
    assetsDirRef() = std::move(assetsDir);
    generatedDirRef() = std::move(generatedDir);
    ++revisionRef();
}

unsigned Assets::revision() {
    return revisionRef();
}

const std::string& Assets::assetsDir() {
    return assetsDirRef();
}
const std::string& Assets::generatedDir() {
    return generatedDirRef();
}

std::optional<std::string> Assets::find(const std::string& relative) {
    namespace fs = std::filesystem;
    for (const std::string* dir : {&assetsDirRef(), &generatedDirRef()}) {
        fs::path p = fs::path(*dir) / relative;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) {
            return p.string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> Assets::readText(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot open file";
        }
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        if (error) {
            *error = "cannot read file";
        }
        return std::nullopt;
    }
    return ss.str();
}

} // namespace eng
