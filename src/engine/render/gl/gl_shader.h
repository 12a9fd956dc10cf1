#pragma once
#include <epoxy/gl.h>
#include <string>

namespace eng {

/// Compiles and links a program from shader bodies written for both GLSL 3.30 core and GLSL ES 3.00;
/// `versionLine` ("#version 330 core" or "#version 300 es") and precision statements are prepended.
/// Logs the compiler's message and returns 0 on failure.
GLuint buildProgram(const char* versionLine, const char* name, const std::string& vertexBody,
                    const std::string& fragmentBody);

} // namespace eng
