// import_internal.h -- the importer's parts, shared by import.cpp (the file,
// the tree, poses, lights, camera, output) and import_meshes.cpp (geometry,
// textures, projections, baking). Not a public surface: scene_io.h is.
#pragma once
#include <assimp/scene.h>

#include <array>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/BRN/BRN_Author.h"
#include "tools/scene_io/projection_fit.h"
#include "tools/scene_io/scene_io.h"
#include "tools/scene_io/texture_io.h"

namespace scene_import {
// A polygon's corners are 16-bit vertex indices, a parent is a 16-bit
// position, a string has at most 255 characters.
inline constexpr size_t kMaxVerts = 65536;
inline constexpr size_t kMaxNodes = 65535;
inline constexpr size_t kMaxName = 255;
// Sampling limits: frames of one animation, keys of the whole scene (56
// bytes each in the file).
inline constexpr double kMaxFrames = 1000000;
inline constexpr uint64_t kMaxKeys = 20000000;
inline constexpr size_t kMaxDepth = 4096;
// Colours a baked texture becomes, per mesh and material.
inline constexpr int kBakeColours = 8;

struct Failure {
  int code;
  std::string line;
};
[[noreturn]] inline void Fail(int code, const std::string& line) { throw Failure{code, line}; }

inline Affine ToAffine(const aiMatrix4x4& m) {
  Affine a;
  const ai_real* r[3] = {m[0], m[1], m[2]};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) a[i][j] = r[i][j];
  }
  return a;
}

inline std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}


// Unique names of at most 255 characters: a repeat gets ".2", ".3", ...
class Names {
 public:
  std::string Take(std::string want, const char* fallback) {
    if (want.empty()) want = fallback;
    for (char& c : want) {
      if (c == 0) c = '_';
    }
    std::string name = want.substr(0, kMaxName);
    for (int n = 2; used_.count(Lower(name)); ++n) {
      std::string tail = "." + std::to_string(n);
      name = want.substr(0, kMaxName - tail.size()) + tail;
    }
    used_.insert(Lower(name));
    return name;
  }

 private:
  std::set<std::string> used_;
};

struct Texture {
  std::string file;  // name under the textures folder
  Rgba full;         // as decoded, for baking
  std::vector<uint8_t> jpeg;
  bool used = false;  // by a material (not only baked)
};

struct MatKey {
  unsigned material;
  bool flat;
  bool operator<(const MatKey& o) const { return material != o.material ? material < o.material : flat < o.flat; }
};

// One object's geometry before it becomes file records.
struct Geometry {
  std::vector<std::array<float, 3>> verts;
  struct Tri {
    uint32_t v[3];
    uint32_t group;    // index into groups
    float uv[3][2];    // the model's coordinates (when the group has a texture)
  };
  std::vector<Tri> tris;
  std::vector<MatKey> groups;
};


// Lights come after all objects in the file; their parents are recorded
// while the tree is walked and the omni lights made once the objects are
// all there.
struct PendingLight {
  const aiLight* light;
  const aiNode* node;
  uint32_t parent;
  bool atNode;  // the light's node is the light alone (no object was made for it)
};

class Importer {
 public:
  explicit Importer(const ImportOptions& o) : o_(o) {}
  // An authored image owns its material and light names (the loader would
  // hand them on to the engine, so Delete_Scene leaves them).
  ~Importer() {
    if (!image_) return;
    for (BrnObj* ob = image_->Objects; ob; ob = ob->Next) {
      for (uint32_t i = 0; i < ob->NumMats; ++i) std::free(ob->Mats[i].Name);
    }
    for (BrnLgt* l = image_->Lights; l; l = l->Next) std::free(l->Name);
    Delete_Scene(image_);
  }
  Importer(const Importer&) = delete;
  Importer& operator=(const Importer&) = delete;
  int Run();

 private:
  const ImportOptions& o_;
  Assimp::Importer ai_;
  const aiScene* sc_ = nullptr;
  std::string modelDir_, textureDir_;
  const aiAnimation* anim_ = nullptr;
  std::unordered_map<std::string, const aiNodeAnim*> channels_;
  double fps_ = 30, tps_ = 1;
  int first_ = 0, last_ = 0;
  std::set<const aiNode*> wanted_, sheared_;
  std::vector<PendingLight> pending_;
  std::array<double, 3> sunAt_{};
  std::array<double, 4> bounds_{};  // centre and radius at the first frame
  bool haveBounds_ = false;
  std::map<std::string, const aiLight*> lightOf_;
  std::map<std::string, Texture> textures_;  // by source
  Names objectNames_, textureNames_;
  BrnScene* image_ = nullptr;
  uint32_t objects_ = 0;
  uint64_t trianglesWritten_ = 0, dropped_ = 0;
  uint32_t lights_ = 0, pieces_ = 0;

  void Read();
  void Timing();
  bool Want(const aiNode* n);
  aiMatrix4x4 LocalAt(const aiNode* n, double seconds) const;
  Affine EngineLocal(const aiNode* n, double seconds) const;
  Affine WorldAt(const aiNode* n, double seconds) const;
  void Node(const aiNode* n, uint32_t parent);
  void Keys(BrnObj* ob, const aiNode* n);
  Geometry Gather(const aiNode* n);
  void Emit(const aiNode* n, const std::string& name, Geometry& g, uint32_t parent, uint32_t* position);
  void Materials(BrnObj* ob, const std::string& objName, const Geometry& g, const std::vector<uint32_t>& tris,
                 std::vector<uint16_t>* matOfTri);
  BrnMaterialDesc MaterialDesc(const aiMaterial* am, std::string* name, bool* unlit) const;
  void SayFit(const std::string& label, const ProjectionFit& best) const;
  Texture* TextureOf(const aiMaterial* m);
  std::string InsideModel(const std::string& p) const;
  std::vector<uint8_t> ReadModelFile(std::string full, const std::string& what) const;
  std::string TextureFileName(const std::string& base);
  void Bake(BrnObj* ob, const BrnMaterialDesc& d, const Texture& tex, const std::vector<FitFace>& faces,
            const std::vector<uint32_t>& tris, std::vector<uint16_t>* matOfTri);
  void Light(const aiLight* l, const aiNode* n, uint32_t parent, bool atNode);
  void MakeLight(const PendingLight& p);
  void PlaceSun(const aiLight* l, const Affine& at0, const double centre[3], double radius);
  double LightUnit(const aiLight* l, const Affine& at0, const double centre[3]) const;
  void LightKeys(BrnLgt* lg, const PendingLight& p);
  void Camera();
  void DefaultCamera(BrnCamera* c);
  void Bounds(double centre[3], double* radius);
  void HeadLight();
  void Write();
  std::string EngineName(const aiString& s) const { return std::string(s.C_Str(), s.length); }
  void Say(const std::string& s) const {
    if (!o_.quiet) std::printf("orbit-import: %s\n", s.c_str());
  }
};

// In import_meshes.cpp.
std::string CaseInsensitive(const std::string& path);
std::vector<int> Cluster(const std::vector<std::array<double, 3>>& colours, int most,
                         std::vector<std::array<double, 3>>* centres);
}  // namespace scene_import
