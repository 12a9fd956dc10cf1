/*
 * Turns a pair of shader bodies into a linked GL program, needing a current context. buildProgram
 * puts a shared header before both bodies, has compile build each stage and links the results; a
 * failure at either step is logged under the given name and gives 0, with the objects made so far
 * deleted.
 */
#include "engine/render/gl/gl_shader.h"

#include "engine/core/log.h"

#include <vector>

namespace eng {

namespace {

GLuint compile(GLenum type, const std::string& source, const char* name) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // A driver may report a length of 0; one zeroed char still leaves log.data() a terminated
        // string.
        std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        logError("renderer: {} {} shader does not compile: {}", name,
                 type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint buildProgram(const char* versionLine, const char* name, const std::string& vertexBody,
                    const std::string& fragmentBody) {
    // GLSL wants #version ahead of everything else, so bodies must not carry their own.
    const std::string header = std::string(versionLine) + "\nprecision highp float;\nprecision highp int;\n";
    GLuint vs = compile(GL_VERTEX_SHADER, header + vertexBody, name);
    GLuint fs = compile(GL_FRAGMENT_SHADER, header + fragmentBody, name);
    // Both stages are compiled before this test, so one run logs the errors of both.
    // glDeleteShader ignores 0.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked here; GL frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
        glGetProgramInfoLog(program, length, nullptr, log.data());
        logError("renderer: {} program does not link: {}", name, log.data());
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace eng
