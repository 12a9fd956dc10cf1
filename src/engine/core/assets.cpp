#include "engine/core/assets.h"

#include <filesystem>
#include <fstream>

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

namespace {
/// The whole file at `path` as bytes of type Buffer: one read of the size the file has (instead of
/// a character at a time through a stream buffer), then whatever a growing file or a pipe adds, in
/// chunks, never more than `maxBytes` in all.
template <typename Buffer>
std::optional<Buffer> readWhole(const std::string& path, std::string* error, size_t maxBytes) {
    auto fail = [error](const std::string& why) -> std::optional<Buffer> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return fail("is a folder, not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("cannot open file");
    }
    Buffer bytes;
    // A file that cannot seek (a pipe, some kernel files) tells no size and is read as a stream.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    if (size > 0 && static_cast<unsigned long long>(size) > maxBytes) {
        return fail(tooLarge);
    }
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    char chunk[64 * 1024];
    while (in && !in.eof()) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<size_t>(in.gcount());
        if (bytes.size() + got > maxBytes) {
            return fail(tooLarge);
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (in.bad()) {
        return fail("cannot read file");
    }
    return bytes;
}
} // namespace

std::optional<std::string> Assets::readText(const std::string& path, std::string* error, size_t maxBytes) {
    return readWhole<std::string>(path, error, maxBytes);
}

std::optional<std::vector<uint8_t>> Assets::readBytes(const std::string& path, std::string* error,
                                                      size_t maxBytes) {
    return readWhole<std::vector<uint8_t>>(path, error, maxBytes);
}

} // namespace eng
