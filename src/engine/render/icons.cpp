/*
 * Draws the UI icons from formulas instead of image files. For each pixel generateIcon asks
 * iconDistance how far the pixel centre lies from the icon's outline and turns that into alpha.
 * The icons are built from a few distance primitives joined by unite and cut; subtracting a number
 * from a distance grows the shape and rounds its corners, and abs() of a distance leaves just the
 * outline. Nothing is kept between calls. The name table follows the enum by position, so a new
 * icon needs an enum entry, a name at the same place and a case in the switch.
 */
#include "engine/render/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <vector>

namespace eng {

namespace {

using glm::vec2;

// Signed distances in icon space: the icon spans -1..1 on both axes, y up. Negative is inside.
float circle(vec2 p, vec2 c, float r) {
    return glm::length(p - c) - r;
}

// The size in half includes the rounding, so radius must not exceed the smaller half extent. With
// half 0.5, radius 0.1 and p 0.5 to the right of c, q is (0.1, -0.4) and the result is 0.1 + 0 -
// 0.1 = 0, on the outline.
float roundBox(vec2 p, vec2 c, vec2 half, float radius) {
    const vec2 q = glm::abs(p - c) - half + vec2(radius);
    // The first term measures outside the inner box and is zero within it; the second is negative
    // within it and zero outside.
    return glm::length(glm::max(q, vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// Finds the nearest point of the line, clamped to its ends, which makes the ends round. The
// thickness is half the drawn width. The lower bound on the divisor lets a equal b, which gives a
// circle.
float segment(vec2 p, vec2 a, vec2 b, float thickness) {
    const vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-9f), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - thickness;
}

// Takes the nearest of the segments between neighbouring points, so joints come out round. Fewer
// than two points give a huge distance, which draws nothing.
float polyline(vec2 p, std::initializer_list<vec2> pts, float thickness) {
    float d = 1e9f;
    const vec2* prev = nullptr;
    for (const vec2& q : pts) {
        if (prev)
            d = std::min(d, segment(p, *prev, q, thickness));
        prev = &q;
    }
    return d;
}

// Works for corners listed in either direction; both occur below. It needs at least one corner,
// and neighbouring corners must differ because the edge length is a divisor. Distances stay
// squared until the single root at the end.
float polygon(vec2 p, const std::vector<vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    // j trails i and starts at the last corner, so the closing edge is included.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const vec2 e = v[j] - v[i], w = p - v[i];
        const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // Flips the sign for each edge that a horizontal ray from p crosses; an odd number of
        // flips means inside. Using >= at one end and < at the other counts a corner at the height
        // of p once, not twice.
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
            s = -s;
    }
    return s * std::sqrt(d);
}

/// Ring segment of radius r from angle a0 to a1 (degrees, counter-clockwise), with round ends.
float arc(vec2 p, vec2 c, float r, float a0, float a1, float thickness) {
    const vec2 q = p - c;
    const float angle = glm::degrees(std::atan2(q.y, q.x));
    // The angle travelled counter-clockwise from a0, brought into 0..360 so that spans across 180
    // degrees work. For an arc from 130 to 230 and a point at -140, this is 450 mod 360 = 90,
    // within the span of 100.
    const float t = std::fmod(angle - a0 + 720.0f, 360.0f);
    if (t <= a1 - a0)
        return std::abs(glm::length(q) - r) - thickness;
    // Beyond the span the nearest point is one of the two ends, and the distance to it gives the
    // round caps.
    const vec2 e0 = c + r * vec2(std::cos(glm::radians(a0)), std::sin(glm::radians(a0)));
    const vec2 e1 = c + r * vec2(std::cos(glm::radians(a1)), std::sin(glm::radians(a1)));
    return std::min(glm::length(p - e0), glm::length(p - e1)) - thickness;
}

float ellipse(vec2 p, vec2 c, vec2 radii) {
    // Scaled circle: not exact away from the outline, exact enough for anti-aliasing at it.
    return (glm::length((p - c) / radii) - 1.0f) * std::min(radii.x, radii.y);
}

// Counter-clockwise for positive degrees, since y points up.
vec2 rotate(vec2 p, float degrees) {
    const float a = glm::radians(degrees), c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

float unite(float a, float b) {
    return std::min(a, b);
}
// Removes b from a. Order matters in the icons below: a cut affects what was joined before it, and
// a later unite can fill the hole again.
float cut(float a, float b) {
    return std::max(a, -b);
}

// Subtracting 0.08 rounds the corners and moves the tip from x 0.62 to 0.70.
float play(vec2 p) {
    return polygon(p, {{-0.4f, -0.58f}, {0.62f, 0.0f}, {-0.4f, 0.58f}}) - 0.08f;
}

// The stems stand on the right edges of the heads, and the beam runs from x -0.315 to 0.645, the
// outer edges of the stems. Their tops, at 0.56 and 0.72, end inside the beam.
float musicNote(vec2 p) {
    float d = unite(ellipse(p, {-0.45f, -0.52f}, {0.24f, 0.18f}), ellipse(p, {0.4f, -0.36f}, {0.24f, 0.18f}));
    d = unite(d, roundBox(p, {-0.26f, 0.02f}, {0.055f, 0.54f}, 0.0f));
    d = unite(d, roundBox(p, {0.59f, 0.18f}, {0.055f, 0.54f}, 0.0f));
    d = unite(d, polygon(p, {{-0.315f, 0.4f}, {0.645f, 0.58f}, {0.645f, 0.8f}, {-0.315f, 0.62f}}));
    return d;
}

float speaker(vec2 p) {
    return unite(roundBox(p, {-0.62f, 0.0f}, {0.16f, 0.22f}, 0.04f),
                 polygon(p, {{-0.5f, 0.22f}, {-0.08f, 0.58f}, {-0.08f, -0.58f}, {-0.5f, -0.22f}}) - 0.03f);
}

/// Draws `d` crossed out by a slash with a transparent gap around it.
float slashed(vec2 p, float d) {
    const vec2 a(-0.78f, 0.78f), b(0.78f, -0.78f);
    // Cutting a 0.17 slash and then adding one of 0.07 leaves a gap of 0.10 on either side. The
    // other order would erase the slash too.
    return unite(cut(d, segment(p, a, b, 0.17f)), segment(p, a, b, 0.07f));
}

// Draws eight teeth with one box by turning p back to the tooth nearest to it. A point at 100
// degrees snaps to 90 and is tested at 10 degrees, next to the tooth on the x axis. The teeth
// start at 0.52, inside the body of radius 0.6, so no seam shows.
float gear(vec2 p) {
    const float sector = 360.0f / 8.0f;
    const float angle = glm::degrees(std::atan2(p.y, p.x));
    const float snapped = std::round(angle / sector) * sector;
    const vec2 q = rotate(p, -snapped);
    float d = unite(circle(p, {0, 0}, 0.6f), roundBox(q, {0.72f, 0.0f}, {0.2f, 0.15f}, 0.05f));
    return cut(d, circle(p, {0, 0}, 0.26f));
}

// Ten corners, 36 degrees apart from the top, with the even ones on the outer radius and the odd
// ones on the inner.
float star(vec2 p, float outer, float inner) {
    std::vector<vec2> pts;
    for (int i = 0; i < 10; ++i) {
        const float a = glm::half_pi<float>() + glm::pi<float>() * i / 5.0f;
        const float r = i % 2 == 0 ? outer : inner;
        pts.push_back(r * vec2(std::cos(a), std::sin(a)));
    }
    return polygon(p, pts);
}

// Cuts evenly spaced bars between -0.62 and 0.62 of the half height. Three grooves at half height
// 0.48 lie at about -0.30, 0 and 0.30.
float pedalGrooves(vec2 p, float d, vec2 half, int grooves, float grooveHalfWidth) {
    for (int i = 0; i < grooves; ++i) {
        // A single groove is handled apart because the spacing divides by grooves - 1.
        const float y = -half.y * 0.62f + (grooves == 1 ? 0.0f : 1.24f * half.y * i / (grooves - 1));
        d = cut(d, roundBox(p, {0.0f, y}, {grooveHalfWidth, 0.045f}, 0.04f));
    }
    return d;
}

// Gives the distance in icon space, negative inside. The steps of a case build on each other, so
// their order is part of the drawing.
float iconDistance(Icon icon, vec2 p) {
    switch (icon) {
    case Icon::Play:
        return play(p);
    case Icon::Pause:
        return unite(roundBox(p, {-0.3f, 0.0f}, {0.15f, 0.62f}, 0.08f),
                     roundBox(p, {0.3f, 0.0f}, {0.15f, 0.62f}, 0.08f));
    case Icon::Resume:
        // The ring covers radii 0.74 to 0.90. Dividing p by 0.62 shrinks the triangle, and
        // multiplying the result by 0.62 restores true distances, without which its edge would
        // blur differently from the ring's.
        return unite(std::abs(circle(p, {0, 0}, 0.82f)) - 0.08f,
                     play(p / 0.62f + vec2(-0.06f, 0.0f)) * 0.62f);
    case Icon::Home: {
        float d = polygon(p, {{-0.9f, 0.02f}, {0.0f, 0.86f}, {0.9f, 0.02f}}) - 0.04f;
        d = unite(d, roundBox(p, {0.0f, -0.38f}, {0.58f, 0.46f}, 0.06f));
        d = unite(d, roundBox(p, {0.5f, 0.55f}, {0.1f, 0.25f}, 0.02f));
        // The door is cut last to go through the finished wall. It reaches y -0.85, just past the
        // wall's bottom at -0.84, so it is open below.
        return cut(d, roundBox(p, {0.0f, -0.55f}, {0.16f, 0.3f}, 0.05f));
    }
    case Icon::Restart: {
        // The arc covers 290 degrees and stops at 40. The arrowhead sits on that end: its base
        // lies across the ring along tip, and its point follows the tangent, counter-clockwise.
        const float r = 0.6f, end = 40.0f;
        const vec2 tip(std::cos(glm::radians(end)), std::sin(glm::radians(end)));
        const vec2 tangent(-tip.y, tip.x);
        const vec2 at = r * tip;
        return unite(arc(p, {0, 0}, r, end - 290.0f, end, 0.11f),
                     polygon(p, {at + tip * 0.3f, at + tangent * 0.38f, at - tip * 0.3f}) - 0.02f);
    }
    case Icon::Next:
        return unite(polyline(p, {{-0.62f, 0.55f}, {-0.1f, 0.0f}, {-0.62f, -0.55f}}, 0.13f),
                     polyline(p, {{0.05f, 0.55f}, {0.57f, 0.0f}, {0.05f, -0.55f}}, 0.13f));
    case Icon::ArrowLeft:
    case Icon::ArrowRight: {
        // Mirrors the point instead of the shape, so one drawing serves both directions.
        const vec2 q = icon == Icon::ArrowLeft ? vec2(-p.x, p.y) : p;
        return unite(roundBox(q, {-0.3f, 0.0f}, {0.42f, 0.17f}, 0.06f),
                     polygon(q, {{0.0f, 0.62f}, {0.78f, 0.0f}, {0.0f, -0.62f}}) - 0.05f);
    }
    case Icon::Settings:
        return gear(p);
    case Icon::MusicOn:
        return musicNote(p);
    case Icon::MusicOff:
        return slashed(p, musicNote(p));
    case Icon::SoundOn:
        return unite(speaker(p), unite(arc(p, {-0.1f, 0.0f}, 0.36f, -48.0f, 48.0f, 0.07f),
                                       arc(p, {-0.1f, 0.0f}, 0.66f, -48.0f, 48.0f, 0.07f)));
    case Icon::SoundOff:
        return unite(speaker(p), unite(segment(p, {0.22f, -0.25f}, {0.72f, 0.25f}, 0.075f),
                                       segment(p, {0.22f, 0.25f}, {0.72f, -0.25f}, 0.075f)));
    case Icon::Lock: {
        float d = roundBox(p, {0.0f, -0.32f}, {0.6f, 0.48f}, 0.1f);
        // The half ring is extended by two legs down to y 0, below the body's top edge at 0.16, so
        // the parts overlap.
        d = unite(d, arc(p, {0.0f, 0.28f}, 0.36f, 0.0f, 180.0f, 0.1f));
        d = unite(d, segment(p, {-0.36f, 0.28f}, {-0.36f, 0.0f}, 0.1f));
        d = unite(d, segment(p, {0.36f, 0.28f}, {0.36f, 0.0f}, 0.1f));
        d = cut(d, circle(p, {0.0f, -0.22f}, 0.12f));
        return cut(d, roundBox(p, {0.0f, -0.44f}, {0.05f, 0.18f}, 0.03f));
    }
    case Icon::Coin: {
        float d = circle(p, {0, 0}, 0.86f);
        // Engraves a thin ring between radii 0.635 and 0.725.
        d = cut(d, std::abs(circle(p, {0, 0}, 0.68f)) - 0.045f);
        return cut(d, star(p, 0.42f, 0.18f) - 0.02f);
    }
    case Icon::Star:
        return star(p, 0.88f, 0.38f) - 0.04f;
    case Icon::SteeringWheel: {
        float d = std::abs(circle(p, {0, 0}, 0.76f)) - 0.12f;
        d = unite(d, circle(p, {0, 0}, 0.22f));
        d = unite(d, segment(p, {0, 0}, {-0.76f, 0.08f}, 0.1f));
        d = unite(d, segment(p, {0, 0}, {0.76f, 0.08f}, 0.1f));
        return unite(d, segment(p, {0, 0}, {0.0f, -0.76f}, 0.1f));
    }
    case Icon::Accelerator: {
        const vec2 half(0.36f, 0.82f);
        return pedalGrooves(p, roundBox(p, {0, 0}, half, 0.16f), half, 5, 0.22f);
    }
    case Icon::Brake: {
        const vec2 half(0.74f, 0.48f);
        return pedalGrooves(p, roundBox(p, {0, 0}, half, 0.16f), half, 3, 0.56f);
    }
    case Icon::HandBrake: {
        float d = std::abs(circle(p, {0, 0}, 0.56f)) - 0.09f;
        d = unite(d, roundBox(p, {0.0f, 0.1f}, {0.08f, 0.26f}, 0.06f));
        d = unite(d, circle(p, {0.0f, -0.3f}, 0.09f));
        d = unite(d, arc(p, {0, 0}, 0.82f, 130.0f, 230.0f, 0.07f));
        return unite(d, arc(p, {0, 0}, 0.82f, -50.0f, 50.0f, 0.07f));
    }
    case Icon::Exit: {
        float frame = std::abs(roundBox(p, {-0.3f, 0.0f}, {0.44f, 0.76f}, 0.06f)) - 0.07f;
        // Opens the right side of the frame before the arrow is added, so the arrow passes through
        // the gap uncut.
        frame = cut(frame, roundBox(p, {0.16f, 0.0f}, {0.2f, 0.3f}, 0.0f));
        const float arrow = unite(segment(p, {-0.2f, 0.0f}, {0.7f, 0.0f}, 0.09f),
                                  polyline(p, {{0.42f, 0.28f}, {0.72f, 0.0f}, {0.42f, -0.28f}}, 0.09f));
        return unite(frame, arrow);
    }
    case Icon::Cart: {
        float d = polygon(p, {{-0.58f, 0.42f}, {0.84f, 0.42f}, {0.62f, -0.18f}, {-0.42f, -0.18f}}) - 0.03f;
        d = unite(
            d,
            polyline(p, {{-0.92f, 0.66f}, {-0.66f, 0.62f}, {-0.42f, -0.18f}, {-0.48f, -0.4f}, {0.66f, -0.4f}},
                     0.06f));
        d = unite(d, circle(p, {-0.32f, -0.66f}, 0.13f));
        return unite(d, circle(p, {0.52f, -0.66f}, 0.13f));
    }
    case Icon::Check:
        return polyline(p, {{-0.62f, 0.02f}, {-0.18f, -0.44f}, {0.68f, 0.5f}}, 0.13f);
    case Icon::Close:
        return unite(segment(p, {-0.55f, -0.55f}, {0.55f, 0.55f}, 0.13f),
                     segment(p, {-0.55f, 0.55f}, {0.55f, -0.55f}, 0.13f));
    case Icon::Camera: {
        float d = unite(roundBox(p, {0.0f, -0.1f}, {0.86f, 0.56f}, 0.14f),
                        roundBox(p, {-0.2f, 0.5f}, {0.32f, 0.16f}, 0.06f));
        // The hole of 0.38 must come before the disc of 0.25, which leaves a clear ring between
        // them.
        d = cut(d, circle(p, {0.0f, -0.1f}, 0.38f));
        d = unite(d, circle(p, {0.0f, -0.1f}, 0.25f));
        return cut(d, circle(p, {0.6f, 0.24f}, 0.08f));
    }
    case Icon::BusFront: {
        float d = roundBox(p, {0.0f, 0.06f}, {0.66f, 0.8f}, 0.18f);
        d = cut(d, roundBox(p, {0.0f, 0.22f}, {0.52f, 0.34f}, 0.08f));
        d = cut(d, roundBox(p, {0.0f, 0.72f}, {0.36f, 0.05f}, 0.04f));
        d = cut(d, circle(p, {-0.4f, -0.42f}, 0.11f));
        d = cut(d, circle(p, {0.4f, -0.42f}, 0.11f));
        d = cut(d, roundBox(p, {0.0f, -0.6f}, {0.22f, 0.035f}, 0.03f));
        // Adds the side parts in mirrored pairs, after the cuts so that none of those touch them.
        for (float s : {-1.0f, 1.0f}) {
            d = unite(d, roundBox(p, {s * 0.45f, -0.84f}, {0.14f, 0.14f}, 0.05f));
            d = unite(d, polyline(p, {{s * 0.66f, 0.55f}, {s * 0.86f, 0.5f}, {s * 0.86f, 0.2f}}, 0.045f));
        }
        return d;
    }
    case Icon::Share: {
        const vec2 top(0.46f, 0.56f), left(-0.5f, 0.0f), bottom(0.46f, -0.56f);
        float d = unite(segment(p, left, top, 0.07f), segment(p, left, bottom, 0.07f));
        for (const vec2& c : {top, left, bottom}) {
            d = unite(d, circle(p, c, 0.24f));
        }
        return d;
    }
    case Icon::Store: {
        float d = polygon(p, {{-0.7f, 0.3f}, {0.7f, 0.3f}, {0.6f, -0.84f}, {-0.6f, -0.84f}}) - 0.04f;
        d = unite(d, arc(p, {0.0f, 0.32f}, 0.34f, 0.0f, 180.0f, 0.07f));
        // The triangle at half size, centred near (0.02, -0.28), the middle of the bag. The factor
        // 0.5 restores true distances as in Resume.
        return cut(d, play(p / 0.5f + vec2(-0.04f, 0.56f)) * 0.5f);
    }
    case Icon::Count:
        break;
    }
    // Far enough outside to give zero alpha at every size, so Icon::Count draws an empty image.
    return 1.0f;
}

// Indexed by the enum value, so the order must match Icon. Too many names fail to compile, but a
// missing one leaves an empty name at the end.
constexpr std::array<std::string_view, static_cast<size_t>(Icon::Count)> kIconNames = {
    "play",        "pause",    "resume",         "home",        "restart",   "next",       "arrow_left",
    "arrow_right", "settings", "music_on",       "music_off",   "sound_on",  "sound_off",  "lock",
    "coin",        "star",     "steering_wheel", "accelerator", "brake",     "hand_brake", "exit",
    "cart",        "check",    "close",          "camera",      "bus_front", "share",      "store"};

} // namespace

std::string_view iconName(Icon icon) {
    // The unsigned cast turns a negative value into a huge one, so a single comparison covers both
    // ends.
    const auto i = static_cast<size_t>(icon);
    return i < kIconNames.size() ? kIconNames[i] : std::string_view{};
}

Icon iconFromName(std::string_view name) {
    for (size_t i = 0; i < kIconNames.size(); ++i)
        if (kIconNames[i] == name)
            return static_cast<Icon>(i);
    return Icon::Count;
}

Image generateIcon(Icon icon, int sizePx) {
    Image image;
    const int size = std::clamp(sizePx, 8, 1024);
    image.width = image.height = size;
    image.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    const float pixel = 2.0f / size; // one pixel in icon space
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Samples the pixel centre and flips y, because image rows run downwards. At size 8 a
            // pixel is 0.25 wide and the first one samples (-0.875, 0.875).
            const vec2 p((x + 0.5f) * pixel - 1.0f, 1.0f - (y + 0.5f) * pixel);
            const float d = iconDistance(icon, p);
            // A ramp one pixel wide across the outline: half a pixel inside gives 1, half a pixel
            // outside gives 0, and the outline itself gives 0.5, stored as 128.
            const float coverage = std::clamp(0.5f - d / pixel, 0.0f, 1.0f);
            uint8_t* px = &image.rgba[(static_cast<size_t>(y) * size + x) * 4];
            // Transparent pixels are white too, so filtering across an edge brings in no dark
            // fringe.
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<uint8_t>(coverage * 255.0f + 0.5f);
        }
    }
    return image;
}

} // namespace eng
