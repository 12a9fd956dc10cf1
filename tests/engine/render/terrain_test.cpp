/*
 * Builds one small hill and checks its heights, the refusal of broken data and its conversion into
 * chunk meshes and a ground texture. Expected numbers follow from the nine heights and eight layer
 * weights set in the fixture, so a change there moves them. Height and normal queries run on the
 * component itself; the mesh and texture tests send it through convertTerrain, whose third
 * argument picks the base map or the splat texture. The last test needs no terrain and only reads
 * settings from JSON.
 */
#include "engine/render/terrain_to_mesh.h"
#include "engine/scene/terrain.h"
#include "render_test_support.h"

using namespace render_test;

namespace {

class Terrains : public RenderFixture {
protected:
    /// A 10 x 10 m terrain, 2 m high at most, on a 3 x 3 grid with a peak in the middle.
    eng::Terrain* hill() {
        auto* t = engine->createObject("Hill")->addComponent<eng::Terrain>();
        t->size = {10, 2, 10};
        t->heightmapResolution = 3;
        // Rows run along X, the first at z = 0. Index 4 is the middle, 1 x 2 m = 2 m high at (5,
        // 5); index 7 lies at (5, 10) and is 1 m high.
        t->heights = {0, 0, 0, 0, 1, 0, 0, 0.5f, 0};
        t->splatColors = {{1, 0, 0, 1}, {0, 0, 1, 1}};
        t->alphamapResolution = 2;
        t->splatWeights = {1, 0, 1, 0, 0, 1, 0, 1}; // near half red, far half blue
        return t;
    }
};

TEST_F(Terrains, HeightsAreBilinearBetweenTheGridAndClampedAtItsEdges) {
    eng::Terrain* t = hill();
    EXPECT_FLOAT_EQ(t->heightAt(5, 5), 2.0f);
    // Grid points are 10 / (3 - 1) = 5 m apart, so x = 2.5 is halfway between 0 m and 2 m.
    EXPECT_FLOAT_EQ(t->heightAt(2.5f, 5), 1.0f);
    EXPECT_FLOAT_EQ(t->heightAt(5, 10), 1.0f) << "row z = 10 holds 0.5 in the middle";
    EXPECT_FLOAT_EQ(t->heightAt(-50, 5), 0.0f);
    EXPECT_FLOAT_EQ(t->heightAt(5, 99), 1.0f);
    // The ground climbs 2 m over 5 m towards +X here, which alone would tip the normal to x =
    // -0.37.
    EXPECT_LT(t->normalAt(2, 5).x, -0.1f) << "the slope towards -X of the peak leans away from it";
}

TEST_F(Terrains, BrokenDataIsRefusedWithAReason) {
    struct Case {
        const char* what;
        std::function<void(eng::Terrain&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"short heights", [](eng::Terrain& t) { t.heights.pop_back(); }, "heightmapResolution^2"},
        {"height above 1", [](eng::Terrain& t) { t.heights[0] = 2; }, "from 0 to 1"},
        {"not a number", [](eng::Terrain& t) { t.heights[0] = std::nanf(""); }, "from 0 to 1"},
        {"tiny grid", [](eng::Terrain& t) { t.heightmapResolution = 1; }, "2 to 4097"},
        {"flat size", [](eng::Terrain& t) { t.size.x = 0; }, "size"},
        {"weights", [](eng::Terrain& t) { t.splatWeights.push_back(1); }, "layers"},
        {"negative weight", [](eng::Terrain& t) { t.splatWeights[0] = -1; }, "0 or more"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh, valid hill, so its refusal can only come from that one change.
        eng::Terrain* t = hill();
        c.spoil(*t);
        std::string why;
        EXPECT_FALSE(t->valid(&why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        const eng::TerrainConversion none = eng::convertTerrain(*t, {}, false, &why);
        EXPECT_TRUE(none.chunks.empty()) << c.what;
        EXPECT_FALSE(none.texture);
    }
}

TEST_F(Terrains, TheKitCutsMeshesThatMeetAtTheirEdgesAndFaceUp) {
    eng::Terrain* t = hill();
    eng::TerrainConvertInfo info;
    info.chunksX = 2;
    info.chunksZ = 2;
    info.verticesX = 5;
    info.verticesZ = 4;
    const eng::TerrainConversion c = eng::convertTerrain(*t, info, false);
    ASSERT_EQ(c.chunks.size(), 4u);
    for (const eng::TerrainChunk& chunk : c.chunks) {
        const eng::MeshData& m = *chunk.mesh;
        ASSERT_TRUE(m.valid());
        EXPECT_EQ(m.vertexCount(), 20u);
        // 5 x 4 vertices span 4 x 3 cells of two triangles each.
        EXPECT_EQ(m.triangleCount(), 2u * 4u * 3u);
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const glm::vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                            cc = m.positions[m.indices[i + 2]];
            EXPECT_GT(glm::cross(b - a, cc - a).y, 0.0f) << "counter-clockwise seen from above";
        }
        for (size_t i = 0; i < m.vertexCount(); ++i) {
            const glm::vec3& p = m.positions[i];
            EXPECT_FLOAT_EQ(p.y, t->heightAt(p.x, p.z));
            EXPECT_NEAR(m.uvs[i].x, p.x / 10.0f, 1e-5f);
            // UVs span the whole terrain, so all four chunks share one texture; v runs against Z
            // because image row 0 is the far edge.
            EXPECT_NEAR(m.uvs[i].y, 1.0f - p.z / 10.0f, 1e-5f);
        }
    }
    // The right edge of the first piece is the left edge of the second.
    const eng::MeshData& left = *c.chunks[0].mesh;
    const eng::MeshData& right = *c.chunks[1].mesh;
    // Vertices go row by row, five to a row: 4, 9, 14, 19 on the left must equal 0, 5, 10, 15 on
    // the right exactly, or a crack could show.
    for (int iz = 0; iz < 4; ++iz) {
        EXPECT_EQ(left.positions[iz * 5 + 4], right.positions[iz * 5]);
    }
}

TEST_F(Terrains, BaseMapAndSplatTextureShowTheLayersWhereTheyAre) {
    eng::Terrain* t = hill();
    eng::TerrainConvertInfo info;
    info.baseMapResolution = 8;
    info.splatMapResolution = 64;
    const auto base = eng::convertTerrain(*t, info, true).texture;
    const auto splat = eng::convertTerrain(*t, info, false).texture;
    ASSERT_TRUE(base && splat);
    EXPECT_EQ(base->width, 8);
    EXPECT_EQ(splat->width, 64);
    // The top rows are the far edge (+Z): blue; the bottom rows the near edge: red.
    EXPECT_GT(base->pixel(4, 0)[2], 200);
    EXPECT_LT(base->pixel(4, 0)[0], 50);
    EXPECT_GT(base->pixel(4, 7)[0], 200);
    // The weights do not vary along X, so red can differ within this row only through the grain.
    int differs = 0;
    for (int x = 0; x < 64; ++x) {
        differs += splat->pixel(x, 63)[0] != splat->pixel(0, 63)[0];
    }
    EXPECT_GT(differs, 10) << "the splat texture has its layers' grain; the base map has none";
}

TEST_F(Terrains, ConversionSettingsReadFromSceneFilesAreChecked) {
    struct NoContext : eng::LoadContext {
        eng::GameObject* resolveObject(const std::string&) override { return nullptr; }
        bool templateExists(const std::string&) override { return false; }
    } ctx;
    eng::TerrainConvertInfo info;
    // Keys left out keep the value info already had, as chunksZ does.
    eng::FieldCodec<eng::TerrainConvertInfo>::fromJson(eng::Json::parse(R"({"chunksX": 3, "verticesZ": 9})"),
                                                       info, ctx);
    EXPECT_EQ(info.chunksX, 3);
    EXPECT_EQ(info.verticesZ, 9);
    EXPECT_EQ(info.chunksZ, 1);
    for (const char* bad : {R"({"chunksX": 0})", R"({"verticesX": 5000})", R"({"chunks": 2})", R"([1])"}) {
        EXPECT_THROW(eng::FieldCodec<eng::TerrainConvertInfo>::fromJson(eng::Json::parse(bad), info, ctx),
                     eng::FieldError)
            << bad;
    }
}

} // namespace
