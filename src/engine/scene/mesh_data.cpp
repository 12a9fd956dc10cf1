#include "engine/scene/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

Bounds MeshData::bounds() const {
    Bounds b;
    if (positions.empty())
        return b;
    b.min = b.max = positions.front();
    for (const glm::vec3& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

bool MeshData::valid() const {
    if (normals.size() != positions.size())
        return false;
    if (!colors.empty() && colors.size() != positions.size())
        return false;
    if (!uvs.empty() && uvs.size() != positions.size())
        return false;
    if (indices.size() % 3 != 0)
        return false;
    return std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < positions.size(); });
}

void MeshData::append(const MeshData& other, const glm::mat4& transform, const glm::vec4& tint) {
    const bool needColors = !colors.empty() || !other.colors.empty() || tint != glm::vec4(1.0f);
    if (needColors && colors.empty())
        colors.assign(positions.size(), glm::vec4(1.0f));
    const bool needUvs = !uvs.empty() || !other.uvs.empty();
    if (needUvs && uvs.empty())
        uvs.assign(positions.size(), glm::vec2(0.0f));
    const auto base = static_cast<uint32_t>(positions.size());
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(transform));
    for (size_t i = 0; i < other.positions.size(); ++i) {
        positions.push_back(glm::vec3(transform * glm::vec4(other.positions[i], 1.0f)));
        normals.push_back(glm::normalize(normalMatrix * other.normals[i]));
        if (needColors)
            colors.push_back(other.colors.empty() ? tint : other.colors[i] * tint);
        if (needUvs)
            uvs.push_back(other.uvs.empty() ? glm::vec2(0.0f) : other.uvs[i]);
    }
    for (uint32_t index : other.indices)
        indices.push_back(base + index);
}

void MeshData::setColor(const glm::vec4& color) {
    colors.assign(positions.size(), color);
}

namespace {

/// Adds a flat convex polygon, fanned from its first point, wound so its face normal points the same
/// way as `outwardHint`.
void addPolygon(MeshData& mesh, std::vector<glm::vec3> points, const glm::vec3& outwardHint) {
    // Drop repeated points (a lathe profile that touches the axis makes degenerate quads).
    std::vector<glm::vec3> unique;
    for (const glm::vec3& p : points)
        if (unique.empty() || glm::distance(unique.back(), p) > 1e-6f)
            unique.push_back(p);
    if (unique.size() > 1 && glm::distance(unique.front(), unique.back()) <= 1e-6f)
        unique.pop_back();
    if (unique.size() < 3)
        return;
    glm::vec3 normal(0.0f);
    for (size_t i = 0; i < unique.size(); ++i) // Newell's method: robust for any convex polygon
        normal += glm::cross(unique[i], unique[(i + 1) % unique.size()]);
    if (glm::length(normal) < 1e-12f)
        return;
    if (glm::dot(normal, outwardHint) < 0.0f) {
        std::reverse(unique.begin(), unique.end());
        normal = -normal;
    }
    normal = glm::normalize(normal);
    const auto base = static_cast<uint32_t>(mesh.positions.size());
    for (const glm::vec3& p : unique) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(normal);
    }
    for (uint32_t i = 1; i + 1 < unique.size(); ++i) {
        mesh.indices.push_back(base);
        mesh.indices.push_back(base + i);
        mesh.indices.push_back(base + i + 1);
    }
}

/// Surface of revolution around +Y. `profile` holds (radius, y) from the bottom to the top; points on
/// the axis close the ends. Each band of the surface is flat-shaded.
MeshData lathe(const std::vector<glm::vec2>& profile, int segments) {
    MeshData mesh;
    segments = std::max(segments, 3);
    auto at = [&](const glm::vec2& p, int s) {
        const float a = 2.0f * glm::pi<float>() * static_cast<float>(s % segments) / segments;
        return glm::vec3(p.x * std::cos(a), p.y, p.x * std::sin(a));
    };
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        const glm::vec2 p0 = profile[i], p1 = profile[i + 1];
        // Outward in the profile plane: to the right of the upward-walking profile.
        const glm::vec2 edge = p1 - p0;
        const glm::vec2 outward2d(edge.y, -edge.x);
        for (int s = 0; s < segments; ++s) {
            const float mid = 2.0f * glm::pi<float>() * (static_cast<float>(s) + 0.5f) / segments;
            const glm::vec3 hint(outward2d.x * std::cos(mid), outward2d.y, outward2d.x * std::sin(mid));
            addPolygon(mesh, {at(p0, s), at(p0, s + 1), at(p1, s + 1), at(p1, s)}, hint);
        }
    }
    return mesh;
}

/// Texture coordinates for the vertices from `first` on, projected onto a face: `right` runs along
/// the texture's width and `up` to its top, over `extent` (the face's full width and height).
void projectUvs(MeshData& mesh, size_t first, const glm::vec3& right, const glm::vec3& up, glm::vec2 extent) {
    if (mesh.uvs.size() < first)
        mesh.uvs.resize(first, glm::vec2(0.0f));
    for (size_t i = first; i < mesh.positions.size(); ++i) {
        const glm::vec3& p = mesh.positions[i];
        mesh.uvs.push_back({0.5f + glm::dot(p, right) / std::max(extent.x, 1e-6f),
                            0.5f - glm::dot(p, up) / std::max(extent.y, 1e-6f)});
    }
}

glm::mat4 translate(const glm::vec3& t) {
    return glm::translate(glm::mat4(1.0f), t);
}

/// Adds an axis-aligned box between two corners with a vertex colour.
void addBox(MeshData& mesh, const glm::vec3& a, const glm::vec3& b, const glm::vec4& color) {
    const glm::vec3 lo = glm::min(a, b), hi = glm::max(a, b);
    mesh.append(meshgen::box(hi - lo), translate((lo + hi) * 0.5f), color);
}

/// The part of a convex polygon (points in the ZY plane) inside z in [z0, z1] and y in [y0, y1].
std::vector<glm::vec2> clipToRect(std::vector<glm::vec2> poly, float z0, float z1, float y0, float y1) {
    // One edge of the rectangle at a time (Sutherland-Hodgman): keep the side where sign*(p[axis]-at) >= 0.
    auto clip = [&poly](int axis, float at, float sign) {
        std::vector<glm::vec2> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
            const float da = sign * (a[axis] - at), db = sign * (b[axis] - at);
            if (da >= 0.0f)
                out.push_back(a);
            if ((da >= 0.0f) != (db >= 0.0f))
                out.push_back(a + (b - a) * (da / (da - db)));
        }
        poly = std::move(out);
    };
    clip(0, z0, 1.0f);
    clip(0, z1, -1.0f);
    clip(1, y0, 1.0f);
    clip(1, y1, -1.0f);
    return poly;
}

/// A shell extruded along X from a convex ZY profile, open at the windows: each side wall (x = -w/2
/// and x = +w/2) leaves out the band `windowY` over the Z intervals of that side's `windows`. With
/// `inward` the faces look into the shell (its lining) instead of out of it.
MeshData windowedShell(const std::vector<glm::vec2>& profile, float width, glm::vec2 windowY,
                       const std::vector<glm::vec2> windows[2], bool inward) {
    MeshData mesh;
    const float hx = width * 0.5f, big = 1e4f, face = inward ? -1.0f : 1.0f;
    glm::vec2 centroid(0.0f);
    for (const glm::vec2& p : profile)
        centroid += p;
    centroid /= static_cast<float>(profile.size());
    for (size_t i = 0; i < profile.size(); ++i) {
        const glm::vec2 a = profile[i], b = profile[(i + 1) % profile.size()];
        const glm::vec2 outward = (a + b) * 0.5f - centroid;
        addPolygon(mesh, {{-hx, a.y, a.x}, {hx, a.y, a.x}, {hx, b.y, b.x}, {-hx, b.y, b.x}},
                   face * glm::vec3(0.0f, outward.y, outward.x));
    }
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        std::vector<std::vector<glm::vec2>> pieces = {clipToRect(profile, -big, big, -big, windowY.x),
                                                      clipToRect(profile, -big, big, windowY.y, big)};
        float from = -big;
        for (const glm::vec2& w : windows[side]) {
            pieces.push_back(clipToRect(profile, from, w.x, windowY.x, windowY.y));
            from = w.y;
        }
        pieces.push_back(clipToRect(profile, from, big, windowY.x, windowY.y));
        for (const std::vector<glm::vec2>& piece : pieces) {
            std::vector<glm::vec3> cap;
            for (const glm::vec2& p : piece)
                cap.push_back({sign * hx, p.y, p.x});
            addPolygon(mesh, cap, {face * sign, 0, 0});
        }
    }
    return mesh;
}

} // namespace

namespace meshgen {

MeshData box(const glm::vec3& size) {
    MeshData mesh;
    const glm::vec3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            glm::vec3 n(0.0f);
            n[axis] = sign;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            std::vector<glm::vec3> quad;
            for (auto [su, sv] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                glm::vec3 p;
                p[axis] = sign * h[axis];
                p[u] = su * h[u];
                p[v] = sv * h[v];
                quad.push_back(p);
            }
            const size_t first = mesh.positions.size();
            addPolygon(mesh, quad, n);
            // Seen from outside: up is +Y on the sides (+Z on top, -Z below), right = up x normal.
            const glm::vec3 up = axis == 1 ? glm::vec3(0, 0, sign) : glm::vec3(0, 1, 0);
            const glm::vec3 right = glm::cross(up, n);
            projectUvs(mesh, first, right, up,
                       {std::abs(glm::dot(size, right)), std::abs(glm::dot(size, up))});
        }
    }
    return mesh;
}

MeshData cylinder(float radius, float height, int segments) {
    const float h = height * 0.5f;
    return lathe({{0.0f, -h}, {radius, -h}, {radius, h}, {0.0f, h}}, segments);
}

MeshData capsule(float radius, float height, int segments, int capRings) {
    capRings = std::max(capRings, 1);
    const float straight = std::max(height - 2.0f * radius, 0.0f) * 0.5f;
    std::vector<glm::vec2> profile;
    for (int i = 0; i <= capRings; ++i) {
        const float a = -glm::half_pi<float>() + glm::half_pi<float>() * i / capRings;
        profile.push_back({radius * std::cos(a), -straight + radius * std::sin(a)});
    }
    for (int i = 0; i <= capRings; ++i) {
        const float a = glm::half_pi<float>() * i / capRings;
        profile.push_back({radius * std::cos(a), straight + radius * std::sin(a)});
    }
    profile.front().x = 0.0f;
    profile.back().x = 0.0f;
    if (straight <= 0.0f)
        profile.erase(profile.begin() + capRings); // the two equator rings coincide
    return lathe(profile, segments);
}

MeshData plane(float width, float depth, int cellsX, int cellsZ) {
    MeshData mesh;
    cellsX = std::max(cellsX, 1);
    cellsZ = std::max(cellsZ, 1);
    for (int iz = 0; iz < cellsZ; ++iz) {
        for (int ix = 0; ix < cellsX; ++ix) {
            const float x0 = -width * 0.5f + width * ix / cellsX,
                        x1 = -width * 0.5f + width * (ix + 1) / cellsX;
            const float z0 = -depth * 0.5f + depth * iz / cellsZ,
                        z1 = -depth * 0.5f + depth * (iz + 1) / cellsZ;
            addPolygon(mesh, {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}, {0, 1, 0});
        }
    }
    projectUvs(mesh, 0, {1, 0, 0}, {0, 0, 1}, {width, depth});
    return mesh;
}

MeshData sphere(float radius, int segments, int rings) {
    MeshData mesh;
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / rings;
        const float polar = glm::pi<float>() * v; // 0 at the top
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / segments;
            const float azimuth = 2.0f * glm::pi<float>() * u;
            const glm::vec3 n(std::sin(polar) * std::sin(azimuth), std::cos(polar),
                              -std::sin(polar) * std::cos(azimuth));
            mesh.positions.push_back(n * radius);
            mesh.normals.push_back(n);
            mesh.uvs.push_back({u, v});
        }
    }
    const auto row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            const uint32_t a = r * row + s, b = a + row;
            // Counter-clockwise seen from outside.
            if (r != 0)
                mesh.indices.insert(mesh.indices.end(), {a, a + 1, b});
            if (r + 1 != static_cast<uint32_t>(rings))
                mesh.indices.insert(mesh.indices.end(), {a + 1, b + 1, b});
        }
    }
    return mesh;
}

MeshData extrudeProfile(const std::vector<glm::vec2>& profileZY, float width) {
    MeshData mesh;
    if (profileZY.size() < 3)
        return mesh;
    const float hx = width * 0.5f;
    glm::vec2 centroid(0.0f);
    for (const glm::vec2& p : profileZY)
        centroid += p;
    centroid /= static_cast<float>(profileZY.size());
    for (float sign : {-1.0f, 1.0f}) {
        std::vector<glm::vec3> cap;
        for (const glm::vec2& p : profileZY)
            cap.push_back({sign * hx, p.y, p.x});
        addPolygon(mesh, cap, {sign, 0, 0});
    }
    for (size_t i = 0; i < profileZY.size(); ++i) {
        const glm::vec2 a = profileZY[i], b = profileZY[(i + 1) % profileZY.size()];
        const glm::vec2 outward = (a + b) * 0.5f - centroid;
        addPolygon(mesh, {{-hx, a.y, a.x}, {hx, a.y, a.x}, {hx, b.y, b.x}, {-hx, b.y, b.x}},
                   {0.0f, outward.y, outward.x});
    }
    return mesh;
}

MeshData wheel(float radius, float width, int segments) {
    const float h = width * 0.5f, c = std::min(radius * 0.12f, h * 0.5f);
    MeshData tyre =
        lathe({{0.0f, -h}, {radius - c, -h}, {radius, -h + c}, {radius, h - c}, {radius - c, h}, {0.0f, h}},
              segments);
    const float rimOut = std::min(0.02f, width * 0.1f);
    MeshData rim = lathe({{0.0f, -h - rimOut},
                          {radius * 0.62f, -h - rimOut},
                          {radius * 0.62f, h + rimOut},
                          {0.0f, h + rimOut}},
                         segments);
    MeshData hub = lathe({{0.0f, -h - 2.5f * rimOut},
                          {radius * 0.22f, -h - 2.5f * rimOut},
                          {radius * 0.22f, h + 2.5f * rimOut},
                          {0.0f, h + 2.5f * rimOut}},
                         std::max(segments / 2, 6));
    // Lathe builds around Y; the axle runs along X.
    const glm::mat4 toX = glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 0, 1));
    MeshData mesh;
    mesh.append(tyre, toX, {0.13f, 0.13f, 0.14f, 1.0f});
    mesh.append(rim, toX, {0.78f, 0.79f, 0.82f, 1.0f});
    mesh.append(hub, toX, {0.45f, 0.46f, 0.5f, 1.0f});
    return mesh;
}

BusMeshes bus() {
    BusMeshes bus;
    const float halfLength = bus.length * 0.5f;            // 6 m
    const float halfBody = bus.width * 0.5f - 0.03f;       // body shell; glass and doors stand out
    const float floorY = 0.3f, beltY = 1.0f, roofY = 3.0f; // skirt bottom, top of wheel arches, roof
    const float frontAxle = 3.3f, rearAxle = -2.6f, archHalf = 0.65f;
    const glm::vec4 white(1.0f);
    const glm::vec4 glassColor(0.16f, 0.22f, 0.3f, 1.0f);
    const glm::vec4 darkGrey(0.2f, 0.2f, 0.22f, 1.0f);

    // Upper shell above the wheel arches, with a raked windscreen and rounded roof edges.
    const std::vector<glm::vec2> shell = {{-halfLength, beltY},       {halfLength, beltY},
                                          {halfLength, 1.3f},         {halfLength - 0.1f, roofY - 0.2f},
                                          {halfLength - 0.3f, roofY}, {-halfLength + 0.2f, roofY},
                                          {-halfLength, roofY - 0.2f}};
    // Side windows: panes between pillars along both sides, on the kerb side (-X) around the doors.
    const float windowLow = 1.5f, windowHigh = 2.72f;
    bus.frontDoorCenter = {-halfBody - 0.03f, floorY, 4.9f};
    bus.rearDoorCenter = {-halfBody - 0.03f, floorY, 0.3f};
    const float doorHalf = bus.doorWidth * 0.5f;
    std::vector<glm::vec2> panes[2]; // Z intervals, for -X and +X
    auto addPanes = [&](int side, float zFrom, float zTo) {
        const int count = std::max(1, static_cast<int>(std::round((zTo - zFrom) / 1.35f)));
        const float step = (zTo - zFrom) / count;
        for (int i = 0; i < count; ++i)
            panes[side].push_back({zFrom + i * step + 0.06f, zFrom + (i + 1) * step - 0.06f});
    };
    addPanes(1, -halfLength + 0.35f, halfLength - 0.35f);
    addPanes(0, -halfLength + 0.35f, bus.rearDoorCenter.z - doorHalf - 0.05f);
    addPanes(0, bus.rearDoorCenter.z + doorHalf + 0.05f, bus.frontDoorCenter.z - doorHalf - 0.05f);
    // The shell is open behind the side glass, lined inside, so the riders on their seats show.
    bus.body = windowedShell(shell, 2.0f * halfBody, {windowLow, windowHigh}, panes, false);
    bus.body.append(windowedShell(shell, 2.0f * halfBody, {windowLow, windowHigh}, panes, true),
                    glm::mat4(1.0f), {0.36f, 0.38f, 0.42f, 1.0f});
    // Lower skirt between the wheel arches.
    const float skirtTop = beltY + 0.01f;
    addBox(bus.body, {-halfBody, floorY, frontAxle + archHalf}, {halfBody, skirtTop, halfLength}, white);
    addBox(bus.body, {-halfBody, floorY, rearAxle + archHalf}, {halfBody, skirtTop, frontAxle - archHalf},
           white);
    addBox(bus.body, {-halfBody, floorY, -halfLength}, {halfBody, skirtTop, rearAxle - archHalf}, white);
    // Inner arch walls so the shell does not look hollow behind the wheels.
    for (float axle : {frontAxle, rearAxle})
        addBox(bus.body, {-0.7f, floorY + 0.1f, axle - archHalf}, {0.7f, beltY, axle + archHalf}, darkGrey);

    // Windscreen on the raked front, side windows with pillars, rear window.
    const float glassOut = 0.025f;
    {
        const glm::vec2 lo(halfLength - 0.1f * (1.35f - 1.3f) / (roofY - 0.2f - 1.3f), 1.35f);
        const glm::vec2 hi(halfLength - 0.1f * (2.55f - 1.3f) / (roofY - 0.2f - 1.3f), 2.55f);
        bus.glass.append(
            extrudeProfile({lo, hi, hi + glm::vec2(glassOut, 0.0f), lo + glm::vec2(glassOut, 0.0f)},
                           2.0f * halfBody - 0.2f),
            glm::mat4(1.0f), glassColor);
    }
    const glm::vec4 sideGlass(0.16f, 0.22f, 0.3f, 0.45f); // tinted, seen through
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        for (const glm::vec2& z : panes[side])
            addBox(bus.glass, {sign * halfBody, windowLow, z.x},
                   {sign * (halfBody + glassOut), windowHigh, z.y}, sideGlass);
    }
    addBox(bus.glass, {-halfBody + 0.25f, 1.9f, -halfLength - glassOut},
           {halfBody - 0.25f, 2.7f, -halfLength}, glassColor);

    // Door leaves: painted frame with a tall glass panel, standing just outside the kerb side.
    auto makeDoor = [&](const glm::vec3& center) {
        MeshData door;
        const float x0 = -halfBody - 0.03f, x1 = -halfBody;
        addBox(door, {x0, floorY + 0.05f, center.z - doorHalf}, {x1, 2.85f, center.z + doorHalf}, white);
        const float gap = 0.035f;
        for (float zs : {-1.0f, 1.0f}) { // two panes split by a central post
            const float za = center.z + zs * 0.05f, zb = center.z + zs * (doorHalf - 0.08f);
            addBox(door, {x0 - 0.006f, 0.75f, std::min(za, zb)}, {x0 + gap, 2.7f, std::max(za, zb)},
                   glassColor);
        }
        return door;
    };
    bus.frontDoor = makeDoor(bus.frontDoorCenter);
    bus.rearDoor = makeDoor(bus.rearDoorCenter);

    // Roof: air-conditioning unit and an escape hatch.
    const glm::vec4 roofGrey(0.82f, 0.83f, 0.85f, 1.0f);
    addBox(bus.roof, {-0.8f, roofY - 0.01f, -3.6f}, {0.8f, bus.height, -0.8f}, roofGrey);
    addBox(bus.roof, {-0.45f, roofY - 0.01f, 1.8f}, {0.45f, roofY + 0.08f, 2.7f}, roofGrey);

    // Bumpers, with a black mirror arm at each front corner.
    addBox(bus.bumpers, {-halfBody + 0.02f, floorY - 0.02f, halfLength - 0.05f},
           {halfBody - 0.02f, 0.62f, halfLength + 0.12f}, darkGrey);
    addBox(bus.bumpers, {-halfBody + 0.02f, floorY - 0.02f, -halfLength - 0.12f},
           {halfBody - 0.02f, 0.62f, -halfLength + 0.05f}, darkGrey);
    for (float side : {-1.0f, 1.0f}) {
        addBox(bus.bumpers, {side * (halfBody - 0.05f), 2.45f, halfLength - 0.35f},
               {side * (halfBody + 0.18f), 2.52f, halfLength - 0.25f}, darkGrey);
        addBox(bus.bumpers, {side * (halfBody + 0.12f), 1.95f, halfLength - 0.35f},
               {side * (halfBody + 0.2f), 2.5f, halfLength - 0.22f}, darkGrey);
    }

    // Lights: headlights, indicators, tail lights and the destination sign.
    const glm::vec4 head(1.0f, 0.97f, 0.82f, 1.0f), tail(0.85f, 0.08f, 0.08f, 1.0f);
    const glm::vec4 amber(1.0f, 0.6f, 0.1f, 1.0f);
    for (float side : {-1.0f, 1.0f}) {
        addBox(bus.lights, {side * 0.75f, 0.7f, halfLength - 0.01f}, {side * 1.1f, 0.9f, halfLength + 0.03f},
               head);
        addBox(bus.lights, {side * 0.55f, 0.72f, halfLength - 0.01f},
               {side * 0.7f, 0.88f, halfLength + 0.03f}, amber);
        addBox(bus.lights, {side * 0.9f, 0.75f, -halfLength - 0.03f},
               {side * 1.12f, 1.45f, -halfLength + 0.01f}, tail);
    }
    {
        const float slopeZ = halfLength - 0.1f * (2.7f - 1.3f) / (roofY - 0.2f - 1.3f);
        addBox(bus.lights, {-0.9f, 2.6f, slopeZ - 0.1f}, {0.9f, 2.82f, slopeZ + 0.02f},
               {0.08f, 0.08f, 0.09f, 1.0f});
        addBox(bus.lights, {-0.8f, 2.65f, slopeZ}, {0.8f, 2.77f, slopeZ + 0.035f}, amber);
    }

    const float wheelX = halfBody - bus.wheelWidth * 0.5f - 0.02f;
    bus.wheelPositions[0] = {wheelX, bus.wheelRadius, frontAxle};
    bus.wheelPositions[1] = {-wheelX, bus.wheelRadius, frontAxle};
    bus.wheelPositions[2] = {wheelX, bus.wheelRadius, rearAxle};
    bus.wheelPositions[3] = {-wheelX, bus.wheelRadius, rearAxle};
    return bus;
}

} // namespace meshgen

} // namespace eng
