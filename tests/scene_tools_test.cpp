// scene_tools_test.cpp -- orbit-import and orbit-export as a person runs
// them: a model written by assimp's own exporter imported and played against
// its animation, the bad inputs, the show's scenes there and back, and real
// models no one here wrote.
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Math/Math.h"
#include "engine/Render/Render.h"
#include "tests/e2e.h"
#include "tests/engine_state.h"
#include "tests/guest.h"
#include "tests/run_tool.h"
#include "tools/png_io.h"
#include "tools/scene_io/scene_io.h"
#include "tools/scene_io/texture_io.h"

namespace {
// Installed assimp test models; only the last test reads them, and it skips when the folder is
// absent.
const std::string kModels = "/usr/share/assimp/models";

// The project's programs are run from the build folder.
std::string Tool(const std::string& name) { return BuildDir() + "/" + name; }
// True for any path stat can reach, file or folder alike.
bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}
// mkdtemp fills in the X's and creates the folder; its result points into t and is copied into the
// string before t ends.
std::string TempDir() {
  char t[] = "/tmp/orbit-sceneio-XXXXXX";
  return mkdtemp(t);
}

// ------------------------------------------------------------ a model of our own

// A red-and-white checker, 4 x 4 texels.
std::vector<uint8_t> CheckerPng(uint8_t r, uint8_t g, uint8_t b) {
  Rgba img;
  img.w = img.h = 4;
  for (int i = 0; i < 16; ++i) {
    // Texel i sits at column i % 4, row i / 4; where their sum is odd it takes the given colour,
    // elsewhere white, always opaque. So texel 1 (row 0, column 1) is coloured.
    bool on = ((i % 4) + (i / 4)) % 2;
    img.px.insert(img.px.end(), {on ? r : uint8_t(255), on ? g : uint8_t(255), on ? b : uint8_t(255), 255});
  }
  return Png_Encode(img);
}

// Every side has its own four corners, 24 in all, so each side's coordinates stand alone; the
// sides are +z, -z, +x, -x, +y, -y in that order.
aiMesh* Box(float half, unsigned material) {
  // 12 triangles, counter-clockwise from outside (right-handed), with the
  // planar coordinates u = x/2 + 1/2, v = 1/2 - y/2 (v from the bottom, as
  // assimp keeps it: 1/2 + y/2).
  static const int quads[6][4][3] = {
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
      {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
      {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
  aiMesh* m = new aiMesh;
  m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  m->mMaterialIndex = material;
  m->mNumVertices = 24;
  m->mVertices = new aiVector3D[24];
  m->mTextureCoords[0] = new aiVector3D[24];
  m->mNumUVComponents[0] = 2;
  m->mNumFaces = 12;
  m->mFaces = new aiFace[12];
  for (int q = 0; q < 6; ++q) {
    for (int k = 0; k < 4; ++k) {
      const int* p = quads[q][k];
      m->mVertices[q * 4 + k] = aiVector3D(p[0] * half, p[1] * half, p[2] * half);
      // With half 1 the corners map to u and v of 0 or 1; with half 0.5 to 0.25 or 0.75.
      m->mTextureCoords[0][q * 4 + k] = aiVector3D(p[0] * half / 2 + 0.5f, 0.5f + p[1] * half / 2, 0);
    }
    for (int t = 0; t < 2; ++t) {
      aiFace& f = m->mFaces[q * 2 + t];
      f.mNumIndices = 3;
      // Side q's corners q*4 to q*4+3 split into triangles (0, 1, 2) and (0, 2, 3) of that side.
      f.mIndices = new unsigned[3]{unsigned(q * 4), unsigned(q * 4 + 1 + t), unsigned(q * 4 + 2 + t)};
    }
  }
  return m;
}

// Base (a textured box, turning half round about y and moving 10 along x in
// two seconds) with Arm (a plain box two units above it, scaled twice),
// a point light and a camera: written as glTF by assimp's exporter, its
// texture a PNG beside it. assimp writes no cameras or lights into glTF:
// those two are added to its JSON here, as the format has them.
void WriteFixture(const std::string& dir) {
  // The texture goes beside model.gltf, where the material's relative name points.
  WriteBytes(dir + "/checker.png", CheckerPng(255, 0, 0));
  aiScene sc;
  sc.mRootNode = new aiNode("Root");
  aiNode* base = new aiNode("Base");
  aiNode* arm = new aiNode("Arm");
  aiNode* lamp = new aiNode("Lamp");
  aiNode* eye = new aiNode("Eye");
  // Arm: scale 2, no turn, lifted 2 along y; its box of half 0.5 thus matches Base's box of half 1
  // in size.
  arm->mTransformation = aiMatrix4x4(aiVector3D(2, 2, 2), aiQuaternion(), aiVector3D(0, 2, 0));
  lamp->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(), aiVector3D(0, 10, 5));
  eye->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(), aiVector3D(2, 3, 30));
  sc.mRootNode->mNumChildren = 3;
  sc.mRootNode->mChildren = new aiNode*[3]{base, lamp, eye};
  base->mParent = lamp->mParent = eye->mParent = sc.mRootNode;
  base->mNumChildren = 1;
  base->mChildren = new aiNode*[1]{arm};
  arm->mParent = base;
  base->mNumMeshes = arm->mNumMeshes = 1;
  base->mMeshes = new unsigned[1]{0};
  arm->mMeshes = new unsigned[1]{1};
  sc.mNumMeshes = 2;
  // Mesh 0 uses the textured material 0, mesh 1 the green material 1.
  sc.mMeshes = new aiMesh*[2]{Box(1, 0), Box(0.5f, 1)};
  sc.mMeshes[0]->mName = "BaseMesh";
  sc.mMeshes[1]->mName = "ArmMesh";
  sc.mNumMaterials = 2;
  sc.mMaterials = new aiMaterial*[2]{new aiMaterial, new aiMaterial};
  aiString checker("checker.png"), n0("Checker"), n1("Green");
  sc.mMaterials[0]->AddProperty(&n0, AI_MATKEY_NAME);
  sc.mMaterials[0]->AddProperty(&checker, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0));
  sc.mMaterials[1]->AddProperty(&n1, AI_MATKEY_NAME);
  aiColor4D green(0, 1, 0, 1);
  sc.mMaterials[1]->AddProperty(&green, 1, AI_MATKEY_BASE_COLOR);
  aiAnimation* a = new aiAnimation;
  a->mName = "Turn";
  // One tick a second, so the key times below are seconds: two seconds in all.
  a->mTicksPerSecond = 1;
  a->mDuration = 2;
  a->mNumChannels = 1;
  a->mChannels = new aiNodeAnim*[1]{new aiNodeAnim};
  aiNodeAnim* c = a->mChannels[0];
  c->mNodeName = "Base";
  c->mNumPositionKeys = 2;
  // Base slides from x 0 to 10 and turns about y through 0, pi/2 and pi at 0, 1 and 2 seconds;
  // ArmWorld rebuilds the same motion.
  c->mPositionKeys = new aiVectorKey[2]{aiVectorKey(0, aiVector3D(0, 0, 0)), aiVectorKey(2, aiVector3D(10, 0, 0))};
  c->mNumRotationKeys = 3;
  c->mRotationKeys = new aiQuatKey[3]{aiQuatKey(0, aiQuaternion(aiVector3D(0, 1, 0), 0)),
                                      aiQuatKey(1, aiQuaternion(aiVector3D(0, 1, 0), 1.5707963f)),
                                      aiQuatKey(2, aiQuaternion(aiVector3D(0, 1, 0), 3.1415926f))};
  c->mNumScalingKeys = 1;
  c->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0, aiVector3D(1, 1, 1))};
  sc.mNumAnimations = 1;
  sc.mAnimations = new aiAnimation*[1]{a};
  Assimp::Exporter ex;
  // On failure the exporter's own message is shown.
  ASSERT_EQ(ex.Export(&sc, "gltf2", dir + "/model.gltf"), AI_SUCCESS) << ex.GetErrorString();
  std::vector<uint8_t> text = ReadBytes(dir + "/model.gltf");
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end());
  // One perspective camera, vertical field 1 radian, near plane 1; one point light of colour (1,
  // 0.5, 0.25) and intensity 2.
  j["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 1.0}, {"znear", 1.0}}}}};
  j["extensions"]["KHR_lights_punctual"]["lights"] = {
      {{"type", "point"}, {"color", {1.0, 0.5, 0.25}}, {"intensity", 2.0}}};
  // The light extension is declared as used, as the format asks of any extension a file relies on.
  j["extensionsUsed"].push_back("KHR_lights_punctual");
  // Camera and light are hung on nodes found by name, making no assumption about the order the
  // exporter wrote them in.
  for (auto& n : j["nodes"]) {
    if (n.value("name", "") == "Eye") n["camera"] = 0;
    if (n.value("name", "") == "Lamp") n["extensions"]["KHR_lights_punctual"]["light"] = 0;
  }
  std::string out = j.dump();
  WriteBytes(dir + "/model.gltf", std::vector<uint8_t>(out.begin(), out.end()));
}

// The world pose of the fixture's Arm at t seconds, in engine space.
Affine ArmWorld(double t) {
  // The fixture's motion at t seconds: angle pi*t/2, x = 5t. At t = 1 Base has turned 90 degrees
  // and stands at x 5, so Arm's origin lies at (5, 2, 0) before the mirror.
  double angle = 3.14159265358979 * t / 2, x = 5 * t;
  Affine base = Affine_Identity();
  base[0][0] = std::cos(angle), base[0][2] = std::sin(angle);
  base[2][0] = -std::sin(angle), base[2][2] = std::cos(angle);
  base[0][3] = x;
  Affine arm = Affine_Identity();
  for (int i = 0; i < 3; ++i) arm[i][i] = 2;
  arm[1][3] = 2;
  // Affine_Mirror takes the file's space to the engine's, where z is negated, as the camera at
  // file z 30 turns up at engine z -30.
  return Affine_Mirror(Affine_Mul(base, arm));
}

class SceneImport : public testing::Test {
 protected:
  // Each test starts from reset engine state and its own machine folder with a freshly written
  // fixture.
  void SetUp() override {
    ResetEngineState();
    dir_ = FreshMachine();
    WriteFixture(dir_);
  }
  std::string dir_;
};

TEST_F(SceneImport, HierarchyAnimationLightCameraAndTexture) {
  // stderr joins stdout so the tool's messages can be searched; the report should show Base's
  // checker fitted as a planar map along z with no error.
  ToolResult r = RunTool(Tool("orbit-import") + " " + dir_ + "/model.gltf " + dir_ + "/Scenes/MODEL.BRN 2>&1");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("fit Base/Checker: Planar Image Map, axis z"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": 0.00 texels"), std::string::npos) << r.out;
  // The PNG texture is converted to JPEG in a Textures folder beside Scenes.
  EXPECT_TRUE(Exists(dir_ + "/Textures/checker.jpg"));

  // The engine side runs through RunGuest, whose result must be 0; its checks load the scene by
  // the relative path.
  int code = RunGuest([&] {
    Init_Identities();
    Scene sc{};
    ASSERT_TRUE(LoadBRN(&sc, "Scenes/MODEL.BRN"));
    std::vector<std::string> names;
    _Object_* armNode = nullptr;
    for (_Object_* n = sc.Objects; n; n = n->Next) {
      names.push_back(n->Name ? n->Name : "");
      if (names.back() == "Arm") armNode = n;
    }
    // Only Base, Arm and Lamp become objects; the camera Eye does not appear in the list.
    EXPECT_EQ(names, (std::vector<std::string>{"Base", "Arm", "Lamp"}));
    ASSERT_NE(armNode, nullptr);
    ASSERT_NE(armNode->Parent, nullptr);
    EXPECT_STREQ(armNode->Parent->Name, "Base");
    _TriMesh_* base = sc.TriMeshes;
    EXPECT_EQ(base->FNum, 12u);
    EXPECT_EQ(base->VNum, 24u);  // each side's corners its own: the box is flat
    // 61 keys: one for each frame 0 to 60 of two seconds at 30 frames a second, the rate the
    // playback below uses (f / 30).
    EXPECT_EQ(base->PosTrack.NumKeys, 61u);
    ASSERT_NE(base->Faces[0].Mat, nullptr);
    ASSERT_NE(base->Faces[0].Mat->Txtr, nullptr);
    EXPECT_EQ(base->Next->PosTrack.NumKeys, 1u);  // Arm does not move on Base
    const _Omni_* lamp = sc.Omnies;
    ASSERT_NE(lamp, nullptr);
    // The colour is scaled to 0-255 and rounded: 0.5 gives 127.5, read as 128, and 0.25 gives
    // 63.75, read as 64; intensity 2 does not scale them.
    EXPECT_EQ(int(lamp->R), 255);
    EXPECT_EQ(int(lamp->G), 128);
    EXPECT_EQ(int(lamp->B), 64);
    // Both played: the engine's keys against the file's own animation, on
    // frames and between them.
    View = sc.Cameras;
    Restore_Splines(&sc);
    // Frames 0, 30 and 60 fall on rotation keys; 7.5, 22.25 and 44.5 lie between them, so
    // interpolation is checked too.
    for (float f : {0.0f, 7.5f, 15.0f, 22.25f, 30.0f, 44.5f, 60.0f}) {
      CurFrame = f;
      Animate_Objects(&sc);
      const _TriMesh_* m = base->Next;
      Affine want = ArmWorld(f / 30.0);
      for (int i = 0; i < 3; ++i) {
        // Rot holds the full linear part, scale 2 included, in the engine's space.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m->Rot[i][j], want[i][j], 2e-3) << "frame " << f;
      }
      EXPECT_NEAR(m->Pos.x, want[0][3], 2e-3) << "frame " << f;
      EXPECT_NEAR(m->Pos.y, want[1][3], 2e-3) << "frame " << f;
      EXPECT_NEAR(m->Pos.z, want[2][3], 2e-3) << "frame " << f;
      // The camera stands at (2, 3, 30) looking down the file's -z: the
      // engine's +z from (2, 3, -30).
      EXPECT_NEAR(sc.Cameras->Pos.x, 2, 1e-4);
      EXPECT_NEAR(sc.Cameras->Pos.z, -30, 1e-4);
      // Rot[2][2] near 1 is the check that the camera faces along engine +z.
      EXPECT_NEAR(sc.Cameras->Rot[2][2], 1, 1e-5);
    }
  });
  EXPECT_EQ(code, 0);
}

// --camera none: the file's camera is left out and one is placed before
// the scene, as for a file without one.
TEST_F(SceneImport, CameraNonePlacesOne) {
  ToolResult r =
      RunTool(Tool("orbit-import") + " --camera none " + dir_ + "/model.gltf " + dir_ + "/Scenes/NONE.BRN 2>&1");
  ASSERT_EQ(r.code, 0) << r.out;
  // The tool reports that it placed its own camera instead of using the file's.
  EXPECT_NE(r.out.find("the file's cameras are not used: one looks at the scene's centre"), std::string::npos) << r.out;
  int code = RunGuest([&] {
    Scene sc{};
    Init_Identities();
    ASSERT_TRUE(LoadBRN(&sc, "Scenes/NONE.BRN"));
    ASSERT_NE(sc.Cameras, nullptr);
    View = sc.Cameras;
    Restore_Splines(&sc);
    CurFrame = 0;
    Animate_Objects(&sc);
    EXPECT_GT(std::fabs(sc.Cameras->Pos.x - 2), 0.5f);  // not the file's camera at (2, 3, -30)
  });
  EXPECT_EQ(code, 0);
}

TEST_F(SceneImport, BadInputEndsWithOneLineAndWritesNothing) {
  const std::string d = dir_;
  // Only point elements and no faces: the importer must report no mesh with faces.
  const std::string points = "# a point, no face\nv 0 0 0\nv 1 0 0\nv 0 1 0\np 1\np 2\np 3\n";
  WriteBytes(d + "/points.obj", std::vector<uint8_t>(points.begin(), points.end()));
  // 300 identical bytes under a .glb name, which no reader takes as a scene.
  std::vector<uint8_t> junk(300, 0x5A);
  WriteBytes(d + "/junk.glb", junk);
  // Writes name.obj and name.mtl: one textured triangle whose material's diffuse map is `texture`.
  auto obj = [&](const std::string& name, const std::string& texture) {
    std::string m = "newmtl M\nmap_Kd " + texture + "\n";
    std::string o = "mtllib " + name + ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl M\nf 1/1 2/2 3/3\n";
    WriteBytes(d + "/" + name + ".mtl", std::vector<uint8_t>(m.begin(), m.end()));
    WriteBytes(d + "/" + name + ".obj", std::vector<uint8_t>(o.begin(), o.end()));
  };
  obj("missing", "nothere.png");
  WriteBytes(d + "/notimage.png", std::vector<uint8_t>(100, 'x'));
  obj("notimage", "notimage.png");
  // model/up.mtl names ../outside/secret.png, a blue checker outside the model's folder.
  mkdir((d + "/outside").c_str(), 0777);
  mkdir((d + "/model").c_str(), 0777);
  WriteBytes(d + "/outside/secret.png", CheckerPng(0, 0, 255));
  {
    std::string m = "newmtl M\nmap_Kd ../outside/secret.png\n";
    std::string o = "mtllib up.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl M\nf 1/1 2/2 3/3\n";
    WriteBytes(d + "/model/up.mtl", std::vector<uint8_t>(m.begin(), m.end()));
    WriteBytes(d + "/model/up.obj", std::vector<uint8_t>(o.begin(), o.end()));
  }
  // A plain file, so afile/OUT.BRN cannot be created under it.
  WriteBytes(d + "/afile", {'x'});
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  // Each case gives the arguments, the expected exit code and a phrase the message must contain; a
  // bare OUT.BRN lands in the run's temporary folder.
  const Case cases[] = {
      {d + "/none.glb OUT.BRN", kExitInput, "No such file or directory"},
      {d + "/junk.glb OUT.BRN", kExitInput, "cannot read the scene"},
      {d + "/points.obj OUT.BRN", kExitContent, "no mesh with faces"},
      {d + "/missing.obj OUT.BRN", kExitTexture, "nothere.png: No such file or directory"},
      {d + "/notimage.obj OUT.BRN", kExitTexture, "notimage.png: "},
      // A texture path out of the model's folder is looked for beside the
      // model only: the file it names outside is never read.
      {d + "/model/up.obj OUT.BRN", kExitTexture, "model/secret.png: No such file or directory"},
      {d + "/model.gltf " + d + "/afile/OUT.BRN", kExitWrite, "Not a directory"},
      {"--camera Nope " + d + "/model.gltf OUT.BRN", kExitContent, "no camera named 'Nope' (the file has: Eye)"},
      {"--scale 0 " + d + "/model.gltf OUT.BRN", kExitUsage, "bad value '0' for --scale"},
      {"--what " + d + "/model.gltf OUT.BRN", kExitUsage, "unknown option --what"},
      {d + "/model.gltf", kExitUsage, "no output given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = TempDir();
    // The order of redirections matters: 2>&1 first sends stderr into the pipe, then >/dev/null
    // drops stdout, so only messages are captured.
    ToolResult r = RunTool("cd " + out + " && " + Tool("orbit-import") + " " + c.args + " 2>&1 >/dev/null");
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.out.find("orbit-import: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Usage errors may add usage text; every other failure must be exactly one line.
    if (c.code != kExitUsage) {
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    // A failed run leaves neither the output nor a Textures folder in the working folder.
    EXPECT_FALSE(Exists(out + "/OUT.BRN"));
    EXPECT_FALSE(Exists(out + "/Textures"));
  }
  // Nor anything beside the fixture.
  EXPECT_FALSE(Exists(d + "/Textures"));
  // The same file beside the model is taken in its place.
  WriteBytes(d + "/model/secret.png", CheckerPng(0, 255, 0));
  mkdir((d + "/up").c_str(), 0777);
  // Now the same OBJ imports, with a warning that its path led outside.
  ToolResult ok = RunTool(Tool("orbit-import") + " " + d + "/model/up.obj " + d + "/up/UP.BRN 2>&1");
  EXPECT_EQ(ok.code, 0) << ok.out;
  EXPECT_NE(ok.out.find("leads outside the model's folder"), std::string::npos) << ok.out;
  Rgba img;
  std::vector<uint8_t> jpeg = ReadBytes(d + "/up/Textures/secret.jpg");
  std::string why;
  // The 4-texel checker comes back 256 wide, so each square spans 64 texels; texel (96, 32) is
  // column 1, row 0 of squares, an odd sum, so it is coloured.
  ASSERT_TRUE(Image_Decode(jpeg.data(), jpeg.size(), &img, &why)) << why;
  EXPECT_EQ(img.w, 256);
  const uint8_t* texel = &img.px[(32 * 256 + 96) * 4];  // in the checker's second square
  EXPECT_GT(texel[1], 200);  // green, as the file beside the model; not the blue one outside
  EXPECT_LT(texel[2], 60);
}

TEST(SceneTools, HelpVersionAndUsage) {
  for (const char* tool : {"orbit-import", "orbit-export"}) {
    // --help prints to stdout, starting with 'Usage: ' and the tool's name; rfind at 0 tests that
    // prefix.
    ToolResult help = RunTool(Tool(tool) + " --help 2>/dev/null");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + tool, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("exit codes"), std::string::npos);
    ToolResult version = RunTool(Tool(tool) + " --version 2>/dev/null");
    EXPECT_EQ(version.code, 0);
    // --version prints the name and three dot-separated numbers on one line.
    EXPECT_TRUE(std::regex_match(version.out, std::regex(std::string(tool) + " [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
    // With no arguments, usage goes to stderr and the code is kExitUsage.
    ToolResult none = RunTool(Tool(tool) + " 2>&1 >/dev/null");
    EXPECT_EQ(none.code, kExitUsage);
    EXPECT_NE(none.out.find("Usage: "), std::string::npos);
  }
  // A real scene with an .fbx output name: the refusal is a usage error, not an input one.
  ToolResult ext = RunTool(Tool("orbit-export") + " " + DataDir() + "/Scenes/Crash.BRN /tmp/x.fbx 2>&1");
  EXPECT_EQ(ext.code, kExitUsage);
  // A missing input scene gives kExitInput.
  ToolResult missing = RunTool(Tool("orbit-export") + " /nonexistent/A.BRN /tmp/x.glb 2>&1");
  EXPECT_EQ(missing.code, kExitInput);
}

// ------------------------------------------------------------ the show's scenes

double MeanDifference(const std::string& a, const std::string& b) {
  int wa, ha, wb, hb;
  std::vector<uint32_t> pa, pb;
  // Unreadable pictures or different sizes give 1e9, which fails any closeness check.
  if (!Png_ReadRGB(a, &wa, &ha, &pa) || !Png_ReadRGB(b, &wb, &hb, &pb) || wa != wb || ha != hb) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < pa.size(); ++i) {
    // Shifts 0, 8 and 16 take the three 8-bit channels; the result is the mean absolute difference
    // per channel, 0 to 255.
    for (int s = 0; s < 24; s += 8) sum += std::abs(int(pa[i] >> s & 255) - int(pb[i] >> s & 255));
  }
  return sum / double(pa.size() * 3);
}

TEST(SceneRoundTrip, ShowSceneThroughGlbAndBack) {
  const std::string d = TempDir();
  const std::string scene = DataDir() + "/Scenes/Greets.BRN";
  // Greets.BRN goes to GLB and back into a new data folder, whose Scenes and Textures orbit-view
  // later reads with --data.
  ToolResult ex = RunTool(Tool("orbit-export") + " " + scene + " " + d + "/g.glb 2>&1");
  ASSERT_EQ(ex.code, 0) << ex.out;
  ToolResult im = RunTool(Tool("orbit-import") + " " + d + "/g.glb " + d + "/Scenes/Greets.BRN 2>&1");
  ASSERT_EQ(im.code, 0) << im.out;
  // Every projection of the scene is fitted exactly.
  std::smatch m;
  std::string rest = im.out;
  int fits = 0;
  // Each ': N texels' line is one fitted projection; the search continues after each match.
  while (std::regex_search(rest, m, std::regex(": ([0-9.]+) texels"))) {
    EXPECT_LT(std::stod(m[1]), 0.01) << m[0];
    ++fits;
    rest = m.suffix();
  }
  EXPECT_GT(fits, 0);
  ToolResult a = RunTool(Tool("orbit-brninfo") + " " + scene);
  ToolResult b = RunTool(Tool("orbit-brninfo") + " " + d + "/Scenes/Greets.BRN");
  // The same meshes with the same parents in the same order, the same faces
  // but one (whose corners are all one point: the camera's target), the
  // same lights.
  std::regex mesh("\\{\"name\":(\"[^\"]*\"),\"verts\":[0-9]+,\"faces\":([0-9]+),.*?\"parent\":(null|\"[^\"]*\")\\}");
  // From orbit-brninfo's JSON this takes the name, face count and parent of each mesh; the lazy
  // .*? stops at the first parent key.
  auto meshes = [&](const std::string& s) {
    std::vector<std::string> v;
    for (std::sregex_iterator i(s.begin(), s.end(), mesh), e; i != e; ++i) {
      // A '.digits' ending inside the quotes is dropped, so "Box.01" and "Box" compare equal.
      std::string name = std::regex_replace(std::string((*i)[1]), std::regex("\\.[0-9]+\""), "\"");
      std::string parent = std::regex_replace(std::string((*i)[3]), std::regex("\\.[0-9]+\""), "\"");
      v.push_back(name + " " + parent);
    }
    return v;
  };
  auto faces = [&](const std::string& s) {
    int n = 0;
    // Sums every faces key in the whole output.
    const std::regex facesKey("\"faces\":([0-9]+)");
    for (std::sregex_iterator i(s.begin(), s.end(), facesKey), e; i != e; ++i) {
      n += std::stoi((*i)[1]);
    }
    return n;
  };
  auto count = [](const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(meshes(a.out), meshes(b.out));
  EXPECT_EQ(faces(b.out), faces(a.out) - 1);
  // Lights are compared by counting rgb keys from the omnis key to the end.
  EXPECT_EQ(count(a.out.substr(a.out.find("\"omnis\"")), "\"rgb\""),
            count(b.out.substr(b.out.find("\"omnis\"")), "\"rgb\""));
  // Frames 0 and 300 are drawn from the original and from the imported data; the mean channel
  // difference must stay below 3 of 255.
  for (int frame : {0, 300}) {
    const std::string f = std::to_string(frame);
    ASSERT_EQ(RunTool(Tool("orbit-view") + " --data " + DataDir() + " --frame " + f + " --png " + d + "/a" + f +
                      ".png " + scene).code, 0);
    ASSERT_EQ(RunTool(Tool("orbit-view") + " --data " + d + " --frame " + f + " --png " + d + "/b" + f + ".png " + d +
                      "/Scenes/Greets.BRN").code, 0);
    // Close, not equal: textures went through PNG and JPEG.
    EXPECT_LT(MeanDifference(d + "/a" + f + ".png", d + "/b" + f + ".png"), 3.0) << "frame " << f;
  }
}

TEST(SceneRoundTrip, EveryOutputFormatReadsBack) {
  const std::string d = TempDir();
  const std::string scene = DataDir() + "/Scenes/Crash.BRN";
  for (const char* ext : {"gltf", "obj", "dae"}) {
    SCOPED_TRACE(ext);
    // --quiet with stderr joined in: the whole output must be empty.
    ToolResult ex = RunTool(Tool("orbit-export") + " --quiet " + scene + " " + d + "/c." + ext + " 2>&1");
    ASSERT_EQ(ex.code, 0) << ex.out;
    EXPECT_EQ(ex.out, "");
    Assimp::Importer ai;
    // assimp reads each output back with no post-processing flags; all meshes together must hold
    // the scene's 4510 triangles.
    const aiScene* s = ai.ReadFile(d + "/c." + ext, 0);
    ASSERT_NE(s, nullptr) << ai.GetErrorString();
    unsigned triangles = 0;
    for (unsigned i = 0; i < s->mNumMeshes; ++i) triangles += s->mMeshes[i]->mNumFaces;
    EXPECT_EQ(triangles, 4510u);
    EXPECT_GT(s->mNumMaterials, 1u);
  }
  // The texture is written beside the outputs, its name prefixed with the output's stem.
  EXPECT_TRUE(Exists(d + "/c_CrSnow.png"));
  // Nothing but the outputs is left beside them.
  ToolResult ls = RunTool("ls -A " + d + " | grep -c orbit-export");
  // grep -c prints 0 when no name in the folder contains orbit-export; only that count is checked,
  // not grep's exit code.
  EXPECT_EQ(ls.out, "0\n");
}

// ------------------------------------------------------------ models no one here wrote

int AssimpInfoFaces(const std::string& file) {
  // n stays -1 when no Faces line is printed, since sscanf then assigns nothing.
  ToolResult r = RunTool("assimp info " + file + " 2>/dev/null | grep '^Faces:'");
  int n = -1;
  std::sscanf(r.out.c_str(), "Faces: %d", &n);
  return n;
}

TEST(SceneImportModels, CountsAsAssimpInfoAndPicturesWhereTheBoundsAre) {
  // Skips unless both the models folder and the assimp command are present.
  if (!Exists(kModels) || RunTool("command -v assimp >/dev/null").code != 0) {
    GTEST_SKIP() << "assimp-testmodels and assimp-utils are not installed (scripts/deps test)";
  }
  struct Case {
    const char* file;
    const char* options;
    bool ownCamera;
  };
  // duck.dae brings its own camera, so only it skips the bounds check; BoxTextured also tries
  // --bake.
  const Case cases[] = {
      {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "--scale 100 --bake", false},
      {"OBJ/WusonOBJ.obj", "--scale 100", false},
      {"Collada/duck.dae", "", true},
      {"3DS/fels.3ds", "", false},
      {"3DS/cube_with_diffuse_texture.3DS", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string d = TempDir();
    ToolResult r = RunTool(Tool("orbit-import") + " " + c.options + " " + kModels + "/" + c.file + " " + d +
                           "/Scenes/M.BRN 2>&1");
    ASSERT_EQ(r.code, 0) << r.out;
    std::smatch m;
    // The importer's count of faces read must equal assimp info's Faces line for the same file.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("from ([0-9]+) in the file's meshes"))) << r.out;
    EXPECT_EQ(std::stoi(m[1]), AssimpInfoFaces(kModels + "/" + c.file));
    ASSERT_EQ(RunTool(Tool("orbit-view") + " --data " + d + " --png " + d + "/m.png " + d + "/Scenes/M.BRN").code, 0);
    if (c.ownCamera) continue;
    // The camera placed for a file without one looks at the centre of the
    // bounds from where their sphere just fills the view: the picture must
    // lie inside that sphere's outline and fill a fair part of it.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("from ([0-9.e+]+) units"))) << r.out;
    // Takes the distance as 1 + radius * sqrt 2 * 1.05 and solves for the radius: a distance of
    // 149.49 gives 100.
    const double dist = std::stod(m[1]), radius = (dist - 1) / (1.4142135623730951 * 1.05);
    // With radius 100 at 149.49 this is 100 / sqrt(149.49^2 - 100^2), about 0.9.
    const double reach = radius / std::sqrt(dist * dist - radius * radius);  // tan of the sphere's half angle
    int w, h;
    std::vector<uint32_t> px;
    ASSERT_TRUE(Png_ReadRGB(d + "/m.png", &w, &h, &px));
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Bounds of every pixel with some channel at 16 or more; near-black pixels count as
        // background.
        if (px[size_t(y * w + x)] & 0xF0F0F0) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    ASSERT_GE(x1, 0) << "nothing drawn";
    // These bounds take the picture as 320 by 240 centred at (160, 120), each half-extent standing
    // for a tangent of 1, with 2 pixels of slack.
    EXPECT_GE(x0, 160 - 160 * reach - 2);
    EXPECT_LE(x1, 160 + 160 * reach + 2);
    EXPECT_GE(y0, 120 - 120 * reach - 2);
    EXPECT_LE(y1, 120 + 120 * reach + 2);
    // The larger extent must exceed 0.4 * 120 * reach pixels, a fifth of the outline's height.
    EXPECT_GT(std::max(x1 - x0, y1 - y0), 0.4 * 120 * reach);
  }
}
}  // namespace
