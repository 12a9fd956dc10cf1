// Packs JSON data files into the binary form the program reads faster:
//   pack_json ASSETS_DIR OUTPUT_DIR RELATIVE_NAME...
// Each assets/NAME becomes OUTPUT_DIR/NAME.pack under the key of its text. A file that is not valid
// JSON is left unpacked (the program then reports it as it reads the text).
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/packed_json.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {
namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            return false;
        }
    }
    fs::rename(partial, path, ec);
    return !ec;
}

bool packOne(const fs::path& assets, const fs::path& outDir, const std::string& relative) {
    const fs::path target = outDir / (relative + ".pack");
    std::string error;
    const auto text = eng::Assets::readText((assets / relative).string(), &error);
    if (!text) {
        eng::logError("pack_json: {}: {}", relative, error);
        return false;
    }
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    std::optional<std::string> packed;
    if (!doc.is_discarded()) {
        packed = eng::PackedJson::pack(doc, eng::PackedJson::keyOf(*text));
    }
    if (!packed) {
        eng::logWarning("pack_json: {} is left unpacked (not valid JSON, or nested too deep)", relative);
        std::error_code ec;
        fs::remove(target, ec); // an older copy is ignored anyway; no need to keep it
        return true;
    }
    if (!writeFile(target, *packed)) {
        eng::logError("pack_json: cannot write {}", target.string());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        eng::logError("usage: pack_json ASSETS_DIR OUTPUT_DIR RELATIVE_NAME...");
        return 2;
    }
    bool ok = true;
    for (int i = 3; i < argc; ++i) {
        ok = packOne(argv[1], argv[2], argv[i]) && ok;
    }
    return ok ? 0 : 1;
}
