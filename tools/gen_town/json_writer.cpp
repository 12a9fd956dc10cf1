/*
 * Turns the town's object tree into text by walking it depth first and appending to one shared
 * string. Objects without children are dumped whole on one line; the others get their children
 * spliced in before the closing brace.
 */
#include "json_writer.h"

namespace gentown {

namespace {

void writeObject(const Json& o, int depth, std::string& out) {
    const std::string indent(size_t(depth) * 2, ' ');
    const bool hasChildren = o.contains("children") && !o["children"].empty();
    if (!hasChildren) {
        out += indent + o.dump();
        return;
    }
    // Works on a copy, since the input is const. At least one member besides the children must
    // remain, or the comma would follow the opening brace.
    Json head = o;
    head.erase("children");
    std::string text = head.dump();
    text.pop_back(); // the closing brace: the children follow
    out += indent + text + ",\"children\":[\n";
    const Json& children = o["children"];
    for (size_t i = 0; i < children.size(); ++i) {
        writeObject(children[i], depth + 1, out);
        out += i + 1 < children.size() ? ",\n" : "\n";
    }
    out += indent + "]}";
}

} // namespace

std::string writeTemplate(const Json& root) {
    std::string out = "{\"format\":1,\"root\":\n";
    writeObject(root, 0, out);
    out += "}\n";
    return out;
}

} // namespace gentown
