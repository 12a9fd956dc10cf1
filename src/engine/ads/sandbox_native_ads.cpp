/*
 * Simulates custom native template ads: a loader checks its ad unit and templates, takes the
 * sandbox's decision, and later raises either a failure or an ad made of named images and texts.
 * The images are posters drawn in memory here, from a gradient, stripes, a frame and two lines of
 * text. The finished ad is a passive set of assets; the game draws it and calls recordImpression
 * when it has been seen.
 */
#include "engine/ads/sandbox_native_ads.h"

#include "engine/ads/sandbox_admob.h"
#include "engine/render/text_image.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

void reportNative(const char* what, const std::string& detail = {}) {
    AdSandbox::report({SandboxAdMob::kName, "nativeAd", what, detail});
}

// The first call loads the font and later calls share it. A failed load is not retried, which is
// why the poster code asks valid() before measuring text.
const Font& posterFont() {
    // Read once: the sandbox's posters are the only users, and the file never changes while running.
    static const std::unique_ptr<Font> font = [] {
        auto f = std::make_unique<Font>();
        f->loadFile(kDefaultFontPath);
        return f;
    }();
    return *font;
}

// Overwrites pixels, alpha included, without blending. The right and bottom edges are exclusive
// and the rectangle is clipped to the image, so coordinates outside it are harmless.
void fillRect(Image& image, int x0, int y0, int x1, int y1, Color32 c) {
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

} // namespace

AdMobCustomNativeTemplateAd::AdMobCustomNativeTemplateAd(
    std::string templateId, std::map<std::string, std::shared_ptr<const Image>> images,
    std::map<std::string, std::string> texts)
    : m_templateId(std::move(templateId)), m_images(std::move(images)), m_texts(std::move(texts)) {}

// Each map is already ordered, but the joined list is not, hence the sort. A name used for both an
// image and a text would appear twice.
std::vector<std::string> AdMobCustomNativeTemplateAd::availableAssetKeys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : m_images) {
        keys.push_back(k);
    }
    for (const auto& [k, v] : m_texts) {
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The caller shares ownership, so the image stays valid after the ad is released.
std::shared_ptr<const Image> AdMobCustomNativeTemplateAd::image(const std::string& key) const {
    auto it = m_images.find(key);
    return it == m_images.end() ? nullptr : it->second;
}

// A missing name and an asset with empty text look the same to the caller; availableAssetKeys
// tells them apart.
std::string AdMobCustomNativeTemplateAd::text(const std::string& key) const {
    auto it = m_texts.find(key);
    return it == m_texts.end() ? std::string() : it->second;
}

void AdMobCustomNativeTemplateAd::recordImpression() {
    if (!m_impressionRecorded) {
        m_impressionRecorded = true;
        reportNative("impression", m_templateId);
    }
}

std::shared_ptr<const Image> sandboxNativeAdImage(int variant, const std::string& templateId) {
    // Each row is one palette: the colour at the top of the gradient, the colour at the bottom,
    // and the ink for stripes, frame and text. Any variant other than 2 takes the first row.
    static const Color32 kPalettes[2][3] = {{{255, 196, 61, 255}, {232, 93, 4, 255}, {28, 45, 84, 255}},
                                            {{92, 225, 230, 255}, {34, 116, 165, 255}, {247, 247, 242, 255}}};
    const Color32* pal = kPalettes[variant == 2 ? 1 : 0];
    auto image = std::make_shared<Image>();
    image->width = 320;
    image->height = 180;
    image->rgba.resize(static_cast<size_t>(image->width) * image->height * 4);
    for (int y = 0; y < image->height; ++y) {
        // Dividing by height - 1 makes the last row reach the second colour exactly. With the
        // first palette, green runs from 196 at y = 0 through 144 at y = 90 to 93 at y = 179.
        const float t = static_cast<float>(y) / (image->height - 1);
        const Color32 c{static_cast<uint8_t>(std::lround(pal[0].r + (pal[1].r - pal[0].r) * t)),
                        static_cast<uint8_t>(std::lround(pal[0].g + (pal[1].g - pal[0].g) * t)),
                        static_cast<uint8_t>(std::lround(pal[0].b + (pal[1].b - pal[0].b) * t)), 255};
        fillRect(*image, 0, y, image->width, y + 1, c);
    }
    // Diagonal stripes along the bottom and a frame, so the poster reads as one on a billboard.
    for (int y = 140; y < 168; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // Bands are 12 pixels wide and move one pixel left per row, which makes the slant. At
            // y = 140, x from 4 to 15 gives 144 / 12 = 12, an even number, and is inked; x from 16
            // to 27 gives 13 and is left alone.
            if (((x + y) / 12) % 2 == 0) {
                fillRect(*image, x, y, x + 1, y + 1, pal[2]);
            }
        }
    }
    fillRect(*image, 0, 0, image->width, 6, pal[2]);
    fillRect(*image, 0, image->height - 6, image->width, image->height, pal[2]);
    fillRect(*image, 0, 0, 6, image->height, pal[2]);
    fillRect(*image, image->width - 6, 0, image->width, image->height, pal[2]);
    const Font& font = posterFont();
    const Color ink = pal[2].toColor();
    const std::string headline = variant == 2 ? "RIDE THE CITY" : "SANDBOX AD";
    // The measured width centres the line: a headline 200 pixels wide starts at (320 - 200) / 2 =
    // 60. Without a valid font the width counts as 0.
    const glm::vec2 h = font.valid() ? font.measure(headline, 40.0f) : glm::vec2(0.0f);
    drawText(*image, font, headline, 40.0f, {(image->width - h.x) * 0.5f, 30.0f}, ink);
    const std::string sub = "Image" + std::to_string(variant) + " of template " + templateId;
    const glm::vec2 s = font.valid() ? font.measure(sub, 16.0f) : glm::vec2(0.0f);
    drawText(*image, font, sub, 16.0f, {(image->width - s.x) * 0.5f, 96.0f}, ink);
    return image;
}

AdMobAdLoader::AdMobAdLoader(std::weak_ptr<AdSandbox> sandbox, std::string adUnitId,
                             std::vector<std::string> templateIds)
    : m_sandbox(std::move(sandbox)), m_adUnitId(std::move(adUnitId)), m_templateIds(std::move(templateIds)) {}

// Every listed template must be accepted, although a filled load serves only the first; the first
// refusal is the one reported.
std::string AdMobAdLoader::templateProblem() const {
    auto sb = m_sandbox.lock();
    // The answer callback takes the front of this list, so an empty list has to be turned into a
    // problem here.
    if (m_templateIds.empty()) {
        return "No custom native template to load";
    }
    for (const std::string& id : m_templateIds) {
        std::string why;
        if (sb && !sb->admob().settings().accepts(id, &why)) {
            return "Invalid custom template: " + why;
        }
    }
    return "";
}

void AdMobAdLoader::loadAd() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return;
    }
    sb->admob().checkCall("loadAd");
    if (m_loading) {
        return;
    }
    reportNative("requested", m_adUnitId);
    std::string problem = sb->admob().loadProblem(m_adUnitId);
    // A problem with the ad unit takes precedence, and the templates are only checked when the
    // unit has none.
    if (problem.empty()) {
        problem = templateProblem();
    }
    AdLoadDecision d = sb->decideLoad(sb->admob().settings(), problem);
    // Stays set when the sandbox gives no answer, so isLoading() keeps returning true and later
    // calls are ignored.
    m_loading = true;
    if (!d.answered) {
        return;
    }
    sb->post(sb->admob().settings(), [self = shared_from_this(), d] {
        // Cleared before either event, so a handler can request the next ad at once.
        self->m_loading = false;
        if (!d.filled) {
            reportNative("failed", d.error);
            self->onAdFailedToLoad.raise(d.error);
            return;
        }
        // Relies on a decision with a problem never being filled; front() on an empty list would
        // be undefined.
        const std::string& templateId = self->m_templateIds.front();
        // Counts filled loads of this loader and numbers the text, so the second ad of template T
        // reads "AdMob sandbox-Custom native ad 2-Template T".
        ++self->m_served;
        auto ad = std::make_shared<AdMobCustomNativeTemplateAd>(
            templateId,
            std::map<std::string, std::shared_ptr<const Image>>{
                {"Image1", sandboxNativeAdImage(1, templateId)},
                {"Image2", sandboxNativeAdImage(2, templateId)}},
            std::map<std::string, std::string>{{"MainText", "AdMob sandbox-Custom native ad " +
                                                                std::to_string(self->m_served) +
                                                                "-Template " + templateId}});
        reportNative("loaded", templateId);
        self->onCustomTemplateAdLoaded.raise(ad);
    });
}

} // namespace eng
