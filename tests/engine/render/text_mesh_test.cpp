/*
 * Turns strings into flat meshes with a letter texture and checks shape, anchoring and rebuilding,
 * then loads materials and fonts by name. The text tests add a component through the fixture and
 * let a frame, or a direct rebuild, produce the mesh, the size and the letters before they read
 * them. The renderer on the same object then holds the result. The asset test stands apart: it
 * writes its own material files to a temporary directory and points the asset lookup there.
 */
#include "engine/core/assets.h"
#include "engine/render/render_assets.h"
#include "engine/render/text_mesh.h"
#include "render_test_support.h"

#include <filesystem>
#include <fstream>

using namespace render_test;

namespace {

class TextMeshes : public RenderFixture {
protected:
    eng::TextMesh* addText(const std::string& text, eng::TextAnchor anchor) {
        auto* t = engine->createObject("Text")->addComponent<eng::TextMesh>();
        t->text = text;
        t->fontSize = 8;
        t->anchor = anchor;
        return t;
    }
};

TEST_F(TextMeshes, ShowsItsLettersOnAFlatShapeFacingMinusZ) {
    eng::TextMesh* t = addText("Ad failed to load", eng::TextAnchor::MiddleCenter);
    auto* r = t->getComponent<eng::MeshRenderer>();
    ASSERT_NE(r, nullptr) << "the text brings its renderer";
    frame();
    ASSERT_TRUE(r->meshData());
    ASSERT_TRUE(t->letters());
    EXPECT_EQ(r->material().mainTexture(), t->letters());
    EXPECT_TRUE(r->transparent());
    const eng::MeshData& mesh = *r->meshData();
    ASSERT_TRUE(mesh.valid());
    // Seen from -Z, counter-clockwise triangles have a normal with negative z, so a text facing
    // the other way fails here.
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const glm::vec3 a = mesh.positions[mesh.indices[i]], b = mesh.positions[mesh.indices[i + 1]],
                        c = mesh.positions[mesh.indices[i + 2]];
        EXPECT_LT(glm::cross(b - a, c - a).z, 0.0f) << "counter-clockwise seen from -Z";
    }
    EXPECT_NEAR(t->size().y, 0.8f, 0.1f) << "one line of font size 8 is 0.8 m";
    EXPECT_GT(t->size().x, 4.0f * t->size().y);
    const eng::Bounds b = mesh.bounds();
    EXPECT_NEAR(b.min.x, -b.max.x, 1e-4f) << "middle-centre: centred on the origin";
    EXPECT_NEAR(b.min.y, -b.max.y, 1e-4f);
    int inked = 0;
    // Starting at 3 and stepping by 4 visits only the alpha bytes of the RGBA pixels.
    for (size_t i = 3; i < t->letters()->rgba.size(); i += 4) {
        inked += t->letters()->rgba[i] > 128;
    }
    EXPECT_GT(inked, 200) << "the letters are drawn";
}

TEST_F(TextMeshes, AnchorsPlaceTheTextAroundTheOrigin) {
    struct Case {
        eng::TextAnchor anchor;
        float minX, maxX, minY, maxY; // in shares of the size, -1 .. 1
    };
    // A reader looks from the -Z side and sees +X on the left. A left anchor therefore puts the
    // text on negative x: with a width of 1 m, UpperLeft spans x from -1 to 0.
    const Case cases[] = {
        {eng::TextAnchor::UpperLeft, -1, 0, -1, 0}, // reads towards -X, hangs down from the origin
        {eng::TextAnchor::LowerRight, 0, 1, 0, 1},
        {eng::TextAnchor::MiddleLeft, -1, 0, -0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        eng::TextMesh* t = addText("Hi", c.anchor);
        t->rebuild();
        const eng::Bounds b = t->getComponent<eng::MeshRenderer>()->meshData()->bounds();
        EXPECT_NEAR(b.min.x, c.minX * t->size().x, 1e-4f);
        EXPECT_NEAR(b.max.x, c.maxX * t->size().x, 1e-4f);
        EXPECT_NEAR(b.min.y, c.minY * t->size().y, 1e-4f);
        EXPECT_NEAR(b.max.y, c.maxY * t->size().y, 1e-4f);
        engine->destroyImmediate(&t->gameObject());
    }
}

TEST_F(TextMeshes, AReplacedMaterialKeepsTheLettersAndChangedTextIsRemade) {
    eng::TextMesh* t = addText("one", eng::TextAnchor::UpperLeft);
    frame();
    auto* r = t->getComponent<eng::MeshRenderer>();
    eng::Material red;
    red.setMainColor(kRed);
    // The new material is given no texture, so the next frame has to put the letters back without
    // touching the red.
    r->setMaterial(red);
    frame();
    EXPECT_EQ(r->color(), kRed);
    EXPECT_EQ(r->material().mainTexture(), t->letters());
    const auto before = t->letters();
    t->text = "one\ntwo";
    frame();
    // Nobody called rebuild: the frame itself must notice the new string and make a new texture.
    EXPECT_NE(t->letters(), before);
    EXPECT_NEAR(t->size().y, 2 * 0.8f, 0.15f) << "two lines";
    const auto drawn = instancesColored(kRed);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0].texture, 0u);
    EXPECT_TRUE(drawn[0].transparent);
}

TEST(RenderAssets, MaterialsAndFontsLoadByNameAndBadNamesAreRefused) {
    namespace fs = std::filesystem;
    // The process id keeps two test runs on one machine from sharing a directory.
    const fs::path dir = fs::temp_directory_path() / ("busgame-materials-" + std::to_string(::getpid()));
    fs::create_directories(dir / "materials");
    // The unnamed stream closes at the end of the statement, so the file is complete when
    // loadMaterial opens it.
    std::ofstream(dir / "materials" / "sign.json")
        << R"({"format": 1, "color": "#FF000080", "transparent": true,
                                                       "mainTexture": "icon:star"})";
    std::ofstream(dir / "materials" / "broken.json") << R"({"format": 1, "colour": "#FF0000"})";
    eng::Assets::setDirectories(dir.string(), (dir / "generated").string());
    std::string error;
    auto sign = eng::loadMaterial("sign", &error);
    ASSERT_TRUE(sign) << error;
    EXPECT_TRUE(sign->transparent());
    // Hex 80 is 128, and 128 / 255 = 0.502.
    EXPECT_NEAR(sign->mainColor().a, 0.5f, 0.01f);
    ASSERT_TRUE(sign->mainTexture());
    EXPECT_EQ(eng::loadMaterial("sign", &error), sign) << "read once";
    EXPECT_FALSE(eng::loadMaterial("broken", &error));
    EXPECT_NE(error.find("unknown key"), std::string::npos) << error;
    EXPECT_FALSE(eng::loadMaterial("nope", &error));
    EXPECT_NE(error.find("missing material 'nope'"), std::string::npos) << error;
    EXPECT_FALSE(eng::loadMaterial("../etc/passwd", &error));
    EXPECT_TRUE(eng::loadFont("DejaVuSans-Bold", &error)) << error;
    EXPECT_FALSE(eng::loadFont("NoSuchFont", &error));
    EXPECT_FALSE(eng::loadFont("../../x", &error));
    fs::remove_all(dir);
}

} // namespace
