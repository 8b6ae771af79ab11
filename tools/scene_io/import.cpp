// import.cpp -- a file assimp reads becomes a scene file: the node tree as
// objects with parents, their poses sampled into keys at the key rate, point
// lights as omni lights, one camera, and per mesh and material a fitted
// texture projection (or, with bake, the texture's colours on the faces).
// Everything is checked and converted in memory first; files are written
// only when all of it succeeded.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/BRN/BRN_Author.h"
#include "tools/file_out.h"
#include "tools/scene_io/projection_fit.h"
#include "tools/scene_io/scene_io.h"
#include "tools/scene_io/texture_io.h"

namespace {
// A polygon's corners are 16-bit vertex indices, a parent is a 16-bit
// position, a string has at most 255 characters.
constexpr size_t kMaxVerts = 65536;
constexpr size_t kMaxNodes = 65535;
constexpr size_t kMaxName = 255;
// Sampling limits: frames of one animation, keys of the whole scene (56
// bytes each in the file).
constexpr double kMaxFrames = 1000000;
constexpr uint64_t kMaxKeys = 20000000;
constexpr size_t kMaxDepth = 4096;
// Colours a baked texture becomes, per mesh and material.
constexpr int kBakeColours = 8;

struct Failure {
  int code;
  std::string line;
};
[[noreturn]] void Fail(int code, const std::string& line) { throw Failure{code, line}; }

Affine ToAffine(const aiMatrix4x4& m) {
  Affine a;
  const ai_real* r[3] = {m[0], m[1], m[2]};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) a[i][j] = r[i][j];
  }
  return a;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Models made on systems that ignore case name "TEST.PNG" for test.png: the
// one file of the folder whose name differs only in case, if there is one.
std::string CaseInsensitive(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = path.substr(0, slash), want = Lower(path.substr(slash + 1));
  std::string found = path;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (Lower(e->d_name) == want) found = dir + "/" + e->d_name;
    }
    closedir(d);
  }
  return found;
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

// A few colours for many (k-means, started from colours spread over them
// in order of brightness, so the same faces give the same materials).
std::vector<int> Cluster(const std::vector<std::array<double, 3>>& colours, int most,
                         std::vector<std::array<double, 3>>* centres) {
  std::vector<size_t> order(colours.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto lum = [&](size_t i) { return colours[i][0] * 0.3 + colours[i][1] * 0.59 + colours[i][2] * 0.11; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lum(a) < lum(b); });
  const size_t k = std::min<size_t>(size_t(most), colours.size());
  centres->assign(k, {0, 0, 0});
  for (size_t i = 0; i < k; ++i) (*centres)[i] = colours[order[(i * 2 + 1) * order.size() / (2 * k)]];
  std::vector<int> of(colours.size(), 0);
  for (int round = 0; round < 12; ++round) {
    for (size_t i = 0; i < colours.size(); ++i) {
      double best = 1e300;
      for (size_t c = 0; c < k; ++c) {
        double d = 0;
        for (int j = 0; j < 3; ++j) d += (colours[i][j] - (*centres)[c][j]) * (colours[i][j] - (*centres)[c][j]);
        if (d < best) best = d, of[i] = int(c);
      }
    }
    std::vector<std::array<double, 4>> sum(k, {0, 0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i) {
      for (int j = 0; j < 3; ++j) sum[size_t(of[i])][j] += colours[i][j];
      sum[size_t(of[i])][3] += 1;
    }
    for (size_t c = 0; c < k; ++c) {
      if (sum[c][3] > 0) {
        for (int j = 0; j < 3; ++j) (*centres)[c][j] = sum[c][j] / sum[c][3];
      }
    }
  }
  return of;
}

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
  Texture* TextureOf(const aiMaterial* m);
  void Bake(BrnObj* ob, const BrnMaterialDesc& d, const Texture& tex, const std::vector<FitFace>& faces,
            const std::vector<uint32_t>& tris, std::vector<uint16_t>* matOfTri);
  void Light(const aiLight* l, const aiNode* n, uint32_t parent, bool atNode);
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

void Importer::Read() {
  struct stat st;
  if (stat(o_.in.c_str(), &st) != 0) Fail(kExitInput, o_.in + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail(kExitInput, o_.in + ": not a file");
  if (access(o_.in.c_str(), R_OK) != 0) Fail(kExitInput, o_.in + ": " + std::strerror(errno));
  // Points and lines are kept apart from the triangles (and left out
  // below), not removed: a file of nothing else is then "no mesh", not a
  // file assimp refuses.
  // Vertices are joined again by position once in engine space, and faces
  // without area are dropped there (and counted: assimp would turn them into
  // lines and points). The flip makes v count from the top row, as the
  // engine's and the image's rows do.
  sc_ = ai_.ReadFile(o_.in, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                aiProcess_ValidateDataStructure | aiProcess_FlipUVs | aiProcess_FindInvalidData);
  if (!sc_) {
    std::string why = ai_.GetErrorString();
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    Fail(kExitInput, o_.in + ": cannot read the scene (" + (why.empty() ? "unknown format" : why) + ")");
  }
  if (!sc_->mRootNode) Fail(kExitContent, o_.in + ": the file holds no scene");
  char* real = realpath(o_.in.c_str(), nullptr);
  std::string path = real ? real : o_.in;
  std::free(real);
  modelDir_ = path.substr(0, path.find_last_of('/'));
  if (modelDir_.empty()) modelDir_ = "/";
}

void Importer::Timing() {
  if (sc_->mNumAnimations) {
    anim_ = sc_->mAnimations[0];
    if (sc_->mNumAnimations > 1) {
      Say("warning: " + std::to_string(sc_->mNumAnimations) + " animations in the file; the first, '" +
          EngineName(anim_->mName) + "', is used");
    }
    for (unsigned i = 0; i < anim_->mNumChannels; ++i) {
      channels_[EngineName(anim_->mChannels[i]->mNodeName)] = anim_->mChannels[i];
    }
    tps_ = anim_->mTicksPerSecond > 0 ? anim_->mTicksPerSecond : 25.0;
  }
  // A file that counts its keys in frames (a rate a scene could play at)
  // lends its rate; one counting in milliseconds or seconds does not.
  fps_ = o_.fps > 0 ? o_.fps : (anim_ && tps_ >= 10 && tps_ <= 120 ? tps_ : 30.0);
  if (o_.haveFrames) {
    first_ = o_.firstFrame;
    last_ = o_.lastFrame;
  } else if (anim_) {
    first_ = 0;
    const double frames = std::ceil(anim_->mDuration / tps_ * fps_ - 1e-6);
    if (!(frames <= kMaxFrames)) {
      Fail(kExitContent, o_.in + ": an animation of " + std::to_string(static_cast<long long>(std::fmin(frames, 9e18))) + " frames is over " +
                             std::to_string(static_cast<long long>(kMaxFrames)) + "; --frames A:B takes a part of it");
    }
    last_ = int(std::max(frames, 0.0));
  }
  // Every object gets a key per frame: the keys of the whole scene must fit
  // in memory (and in the file's 32-bit counts) many times over.
  // The tree is walked by recursion below: its depth is bounded first,
  // without any.
  uint64_t nodes = 0;
  std::vector<std::pair<const aiNode*, size_t>> stack = {{sc_->mRootNode, 1}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    ++nodes;
    if (depth > kMaxDepth) {
      Fail(kExitContent, o_.in + ": the node tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    for (unsigned i = 0; i < n->mNumChildren; ++i) stack.push_back({n->mChildren[i], depth + 1});
  }
  if (uint64_t(last_ - first_ + 1) * nodes > kMaxKeys) {
    Fail(kExitContent, o_.in + ": " + std::to_string(nodes) + " nodes with a key at each of " +
                           std::to_string(last_ - first_ + 1) + " frames are over " + std::to_string(kMaxKeys) +
                           " keys; --frames A:B or a lower --fps");
  }
}

// Every node of the file is an object of the scene (an empty one a point
// without faces, so the tree and its motion stay whole), but for a node that
// only carries the camera: the camera takes its pose from it.
bool Importer::Want(const aiNode* n) {
  bool want = true;
  bool camera = false;
  for (unsigned i = 0; i < sc_->mNumCameras; ++i) camera = camera || sc_->mCameras[i]->mName == n->mName;
  if (camera && n->mNumMeshes == 0 && n->mNumChildren == 0) want = false;
  for (unsigned i = 0; i < n->mNumChildren; ++i) want = Want(n->mChildren[i]) || want;
  if (want) wanted_.insert(n);
  return want;
}

aiMatrix4x4 Importer::LocalAt(const aiNode* n, double seconds) const {
  auto it = channels_.find(EngineName(n->mName));
  if (it == channels_.end()) return n->mTransformation;
  const aiNodeAnim* c = it->second;
  const double t = seconds * tps_;
  aiVector3D pos, scale(1, 1, 1);
  aiQuaternion rot;
  aiVector3D p0, s0, unusedS;
  aiQuaternion r0;
  n->mTransformation.Decompose(s0, r0, p0);
  auto lerpKeys = [t](const aiVectorKey* k, unsigned count, aiVector3D fallback) {
    if (!count) return fallback;
    if (t <= k[0].mTime) return k[0].mValue;
    for (unsigned i = 1; i < count; ++i) {
      if (t <= k[i].mTime) {
        double span = k[i].mTime - k[i - 1].mTime, f = span > 0 ? (t - k[i - 1].mTime) / span : 1;
        return k[i - 1].mValue + (k[i].mValue - k[i - 1].mValue) * ai_real(f);
      }
    }
    return k[count - 1].mValue;
  };
  pos = lerpKeys(c->mPositionKeys, c->mNumPositionKeys, p0);
  scale = lerpKeys(c->mScalingKeys, c->mNumScalingKeys, s0);
  rot = r0;
  if (c->mNumRotationKeys) {
    const aiQuatKey* k = c->mRotationKeys;
    unsigned count = c->mNumRotationKeys;
    rot = t <= k[0].mTime ? k[0].mValue : k[count - 1].mValue;
    for (unsigned i = 1; i < count && t > k[0].mTime; ++i) {
      if (t <= k[i].mTime) {
        double span = k[i].mTime - k[i - 1].mTime, f = span > 0 ? (t - k[i - 1].mTime) / span : 1;
        aiQuaternion::Interpolate(rot, k[i - 1].mValue, k[i].mValue, ai_real(f));
        break;
      }
    }
    rot.Normalize();
  }
  return aiMatrix4x4(scale, rot, pos);
}

// A local pose in engine space: the mirror on both sides, positions scaled.
Affine Importer::EngineLocal(const aiNode* n, double seconds) const {
  Affine a = Affine_Mirror(ToAffine(LocalAt(n, seconds)));
  for (int i = 0; i < 3; ++i) a[i][3] *= o_.scale;
  return a;
}

Affine Importer::WorldAt(const aiNode* n, double seconds) const {
  Affine w = EngineLocal(n, seconds);
  for (const aiNode* p = n->mParent; p; p = p->mParent) w = Affine_Mul(EngineLocal(p, seconds), w);
  return w;
}

// Keys at every frame of the range; a pose that never changes is one key.
void Importer::Keys(BrnObj* ob, const aiNode* n) {
  std::vector<KeyPose> keys;
  const double* near = nullptr;
  for (int f = first_; f <= last_; ++f) {
    double residual;
    keys.push_back(Key_FromAffine(EngineLocal(n, f / fps_), near, &residual));
    near = keys.back().hpb;
    if (residual > 1e-3 && sheared_.insert(n).second) {
      Say("warning: " + std::string(ob->Name) + " is scaled along turned axes; its keys hold the nearest pose");
    }
  }
  bool still = true;
  for (const KeyPose& k : keys) {
    for (int i = 0; i < 3 && still; ++i) {
      still = std::fabs(k.pos[i] - keys[0].pos[i]) < 1e-6 && std::fabs(k.hpb[i] - keys[0].hpb[i]) < 1e-6 &&
              std::fabs(k.scale[i] - keys[0].scale[i]) < 1e-6;
    }
  }
  if (still) keys.resize(1);
  for (size_t i = 0; i < keys.size(); ++i) {
    BrnKeyDesc d;
    d.frame = float(first_ + int(i));
    for (int j = 0; j < 3; ++j) {
      d.pos[j] = float(keys[i].pos[j]);
      d.hpb[j] = float(keys[i].hpb[j]);
      d.scale[j] = float(keys[i].scale[j]);
    }
    Brn_AddKey(ob, d);
  }
}

Geometry Importer::Gather(const aiNode* n) {
  Geometry g;
  // Corners meet in one vertex where position and normal agree: a hard edge
  // keeps two vertices so the engine's smoothing does not round it.
  std::map<std::array<float, 6>, uint32_t> at;
  std::map<MatKey, uint32_t> groupOf;
  for (unsigned mi = 0; mi < n->mNumMeshes; ++mi) {
    const aiMesh* m = sc_->mMeshes[n->mMeshes[mi]];
    if (!(m->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    // Flat when the file's normals are the faces' own (or there are none).
    bool flat = true;
    if (m->mNormals) {
      for (unsigned f = 0; f < m->mNumFaces && flat; ++f) {
        const aiFace& face = m->mFaces[f];
        if (face.mNumIndices != 3) continue;
        aiVector3D a = m->mVertices[face.mIndices[0]], b = m->mVertices[face.mIndices[1]],
                   c = m->mVertices[face.mIndices[2]];
        aiVector3D fn = (b - a) ^ (c - a);
        if (fn.SquareLength() <= 0) continue;
        fn.Normalize();
        for (unsigned k = 0; k < 3 && flat; ++k) {
          aiVector3D vn = m->mNormals[face.mIndices[k]];
          if (vn.SquareLength() > 0) flat = (vn.Normalize() * fn) > 0.999f;
        }
      }
    }
    MatKey key{m->mMaterialIndex, flat};
    auto gi = groupOf.find(key);
    if (gi == groupOf.end()) {
      gi = groupOf.emplace(key, uint32_t(g.groups.size())).first;
      g.groups.push_back(key);
    }
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
      const aiFace& face = m->mFaces[f];
      if (face.mNumIndices != 3) continue;
      Geometry::Tri t{};
      t.group = gi->second;
      std::array<float, 3> e[3];
      for (int k = 0; k < 3; ++k) {
        const aiVector3D p = m->mVertices[face.mIndices[k]];
        e[k] = {float(p.x * o_.scale), float(p.y * o_.scale), float(-p.z * o_.scale)};
      }
      // A flat face's corners meet only corners of faces lying the same way,
      // so the engine's smoothing leaves its edges hard.
      aiVector3D fn = (m->mVertices[face.mIndices[1]] - m->mVertices[face.mIndices[0]]) ^
                      (m->mVertices[face.mIndices[2]] - m->mVertices[face.mIndices[0]]);
      if (fn.SquareLength() > 0) fn.Normalize();
      for (int k = 0; k < 3; ++k) {
        const unsigned v = face.mIndices[k];
        aiVector3D n = flat || !m->mNormals ? fn : m->mNormals[v];
        std::array<float, 6> key = {e[k][0], e[k][1], e[k][2], n.x, n.y, n.z};
        auto it = at.find(key);
        if (it == at.end()) {
          it = at.emplace(key, uint32_t(g.verts.size())).first;
          g.verts.push_back(e[k]);
        }
        t.v[k] = it->second;
        if (m->mTextureCoords[0]) {
          t.uv[k][0] = m->mTextureCoords[0][v].x;
          t.uv[k][1] = m->mTextureCoords[0][v].y;
        }
      }
      // Corners that met in one vertex, or a face with no area: nothing to draw.
      const auto& a = g.verts[t.v[0]];
      const auto& b = g.verts[t.v[1]];
      const auto& c = g.verts[t.v[2]];
      double ab[3], ac[3];
      for (int i = 0; i < 3; ++i) ab[i] = double(b[i]) - a[i], ac[i] = double(c[i]) - a[i];
      double cx = ab[1] * ac[2] - ab[2] * ac[1], cy = ab[2] * ac[0] - ab[0] * ac[2], cz = ab[0] * ac[1] - ab[1] * ac[0];
      if (t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2] || cx * cx + cy * cy + cz * cz == 0) {
        ++dropped_;
        continue;
      }
      g.tris.push_back(t);
    }
  }
  return g;
}

Texture* Importer::TextureOf(const aiMaterial* m) {
  aiString path;
  if (m->GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS &&
      m->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS) {
    return nullptr;
  }
  std::string p = EngineName(path);
  if (p.empty()) return nullptr;
  auto known = textures_.find(p);
  if (known != textures_.end()) return &known->second;

  Texture t;
  std::string what, base;
  std::vector<uint8_t> bytes;
  if (const aiTexture* e = sc_->GetEmbeddedTexture(p.c_str())) {
    what = "embedded texture " + p;
    base = e->mFilename.length ? EngineName(e->mFilename) : "texture";
    if (e->mHeight == 0) {
      bytes.assign(reinterpret_cast<const uint8_t*>(e->pcData), reinterpret_cast<const uint8_t*>(e->pcData) + e->mWidth);
    } else {
      t.full.w = int(e->mWidth);
      t.full.h = int(e->mHeight);
      for (size_t i = 0; i < size_t(e->mWidth) * e->mHeight; ++i) {
        const aiTexel& x = e->pcData[i];
        t.full.px.insert(t.full.px.end(), {x.r, x.g, x.b, x.a});
      }
    }
  } else {
    // A name from the file may only lead to a file inside the model's
    // folder: one that climbs out of it or starts at the root is looked for
    // by its last part, beside the model.
    std::string rel = p;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    bool outside = rel[0] == '/' || (rel.size() > 1 && rel[1] == ':');
    for (size_t s = 0; s <= rel.size();) {
      size_t e = rel.find('/', s);
      if (e == std::string::npos) e = rel.size();
      if (rel.compare(s, e - s, "..") == 0 && e - s == 2) outside = true;
      s = e + 1;
    }
    if (outside) {
      std::string last = rel.substr(rel.find_last_of('/') + 1);
      Say("note: texture path '" + p + "' leads outside the model's folder; '" + last + "' beside the model is used");
      rel = last;
    }
    std::string full = modelDir_ + "/" + rel;
    what = "texture " + full;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) full = CaseInsensitive(full);
    char* real = realpath(full.c_str(), nullptr);
    std::string resolved = real ? real : "";
    std::free(real);
    if (resolved.empty()) Fail(kExitTexture, what + ": " + std::strerror(errno));
    if (resolved.compare(0, modelDir_.size() + 1, modelDir_ + "/") != 0) {
      Fail(kExitTexture, what + ": leads outside the model's folder (to " + resolved + ")");
    }
    FILE* f = std::fopen(resolved.c_str(), "rb");
    if (!f) Fail(kExitTexture, what + ": " + std::strerror(errno));
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
      bytes.insert(bytes.end(), buf, buf + got);
      if (bytes.size() > (size_t(1) << 30)) break;
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) Fail(kExitTexture, what + ": read error");
    base = rel.substr(rel.find_last_of('/') + 1);
  }
  if (t.full.px.empty()) {
    std::string why;
    if (!Image_Decode(bytes.data(), bytes.size(), &t.full, &why)) Fail(kExitTexture, what + ": " + why);
  }
  t.jpeg = Jpeg_Encode(Image_Resize(t.full, 256, 256));
  // Texture names go into a folder of their own: plain characters only.
  std::string stem = base.substr(0, base.find_last_of('.'));
  for (char& c : stem) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  }
  if (stem.empty()) stem = "texture";
  t.file = textureNames_.Take(stem.substr(0, 60), "texture") + ".jpg";
  return &textures_.emplace(p, std::move(t)).first->second;
}

// The texture's colour under each face (its centre and three points
// towards its corners, times the material's colour), then a few colours
// for all of them, each a material of its own.
void Importer::Bake(BrnObj* ob, const BrnMaterialDesc& d, const Texture& tex, const std::vector<FitFace>& faces,
                    const std::vector<uint32_t>& tris, std::vector<uint16_t>* matOfTri) {
  static const double w[4][3] = {{1 / 3.0, 1 / 3.0, 1 / 3.0}, {2 / 3.0, 1 / 6.0, 1 / 6.0},
                                 {1 / 6.0, 2 / 3.0, 1 / 6.0}, {1 / 6.0, 1 / 6.0, 2 / 3.0}};
  std::vector<std::array<double, 3>> colours;
  for (const FitFace& f : faces) {
    double sum[3] = {0, 0, 0};
    for (const auto& wk : w) {
      double u = 0, v = 0, rgb[3];
      for (int k = 0; k < 3; ++k) u += wk[k] * f.c[k].u, v += wk[k] * f.c[k].v;
      Image_Sample(tex.full, u, v, rgb);
      for (int c = 0; c < 3; ++c) sum[c] += rgb[c] / 4;
    }
    colours.push_back({sum[0] * d.r / 255, sum[1] * d.g / 255, sum[2] * d.b / 255});
  }
  std::vector<std::array<double, 3>> centres;
  std::vector<int> of = Cluster(colours, kBakeColours, &centres);
  std::vector<int> matOf(centres.size(), -1);
  const std::string base = std::string(d.name[0] ? d.name : "material").substr(0, 240);
  auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  for (size_t i = 0; i < colours.size(); ++i) {
    const size_t c = size_t(of[i]);
    if (matOf[c] < 0) {
      BrnMaterialDesc b = d;
      const std::string name = base + ".bake" + std::to_string(c);
      b.name = name.c_str();
      b.r = byte(centres[c][0]), b.g = byte(centres[c][1]), b.b = byte(centres[c][2]);
      matOf[c] = Brn_AddMaterial(ob, b);
    }
    (*matOfTri)[tris[i]] = uint16_t(matOf[c]);
  }
}

// The materials of an object's groups, each with its projection fitted to
// its faces, or baked into a few plain colours.
void Importer::Materials(BrnObj* ob, const std::string& objName, const Geometry& g, const std::vector<uint32_t>& tris,
                         std::vector<uint16_t>* matOfTri) {
  std::vector<std::vector<uint32_t>> byGroup(g.groups.size());
  for (uint32_t t : tris) byGroup[g.tris[t].group].push_back(t);
  matOfTri->assign(g.tris.size(), 0);
  for (size_t gi = 0; gi < g.groups.size(); ++gi) {
    if (byGroup[gi].empty()) continue;
    const aiMaterial* am = sc_->mMaterials[g.groups[gi].material];
    BrnMaterialDesc d;
    aiString mname;
    am->Get(AI_MATKEY_NAME, mname);
    std::string name = EngineName(mname).substr(0, kMaxName);
    d.name = name.c_str();
    aiColor4D colour(0.8f, 0.8f, 0.8f, 1);
    if (am->Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS) am->Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    d.r = byte(colour.r), d.g = byte(colour.g), d.b = byte(colour.b);
    float opacity = 1;
    am->Get(AI_MATKEY_OPACITY, opacity);
    // The engine draws any see-through material half and half.
    if (opacity < 0.99f) d.transparency = 1 - opacity;
    int twoSided = 0;
    am->Get(AI_MATKEY_TWOSIDED, twoSided);
    d.twoSided = twoSided != 0;
    // Vertex-lit: the engine's flat filler draws light levels in grey and
    // leaves the colour out. A flat face looks flat all the same: its corners
    // are its own (Gather), so the smoothing has nothing to round. Only an
    // unlit texture (KHR_materials_unlit) is drawn unlit, at its brightness.
    int shading = aiShadingMode_Gouraud;
    am->Get(AI_MATKEY_SHADING_MODEL, shading);
    const bool unlit = shading == aiShadingMode_Unlit || shading == aiShadingMode_NoShading;
    d.smooth = true;

    Texture* tex = TextureOf(am);
    bool haveUv = false;
    std::vector<FitFace> faces;
    for (uint32_t t : byGroup[gi]) {
      const Geometry::Tri& tri = g.tris[t];
      FitFace f;
      for (int k = 0; k < 3; ++k) {
        std::memcpy(f.c[k].pos, g.verts[tri.v[k]].data(), sizeof f.c[k].pos);
        f.c[k].u = tri.uv[k][0];
        f.c[k].v = tri.uv[k][1];
        if (tri.uv[k][0] != 0 || tri.uv[k][1] != 0) haveUv = true;
      }
      faces.push_back(f);
    }
    const std::string label = objName + "/" + (name.empty() ? "material" : name);
    if (tex && !haveUv) {
      Say("warning: " + label + " has a texture but no texture coordinates; it is drawn untextured");
      tex = nullptr;
    }
    if (!tex) {
      uint16_t m = Brn_AddMaterial(ob, d);
      for (uint32_t t : byGroup[gi]) (*matOfTri)[t] = m;
      continue;
    }
    std::vector<ProjectionFit> fits = Fit_Projections(faces);
    const ProjectionFit& best = fits.front();
    static const char* axisName[] = {"z", "x", "y", "x+y"};
    const bool cubic = std::strcmp(best.projection, "Cubic Image Map") == 0;
    char line[512];
    std::snprintf(line, sizeof line, "fit %s: %s%s%s, size %.4g %.4g %.4g, centre %.4g %.4g %.4g: %.2f texels (worst face %.1f)",
                  label.c_str(), best.projection, cubic ? "" : ", axis ", cubic ? "" : axisName[best.flags & 3],
                  double(best.size[0]), double(best.size[1]),
                  double(best.size[2]), double(best.centre[0]), double(best.centre[1]), double(best.centre[2]),
                  best.error, best.worst);
    Say(line);
    if (best.error > kFitLimit && o_.bake) {
      Bake(ob, d, *tex, faces, byGroup[gi], matOfTri);
      Say("baked " + label + " into face colours");
      continue;
    }
    if (best.error > kFitLimit) {
      Say("warning: no projection reproduces the coordinates of " + label + " (see the fit above); --bake " +
          "turns its texture into face colours");
    }
    d.projection = best.projection;
    d.texture = tex->file.c_str();
    d.smooth = !unlit;
    tex->used = true;
    d.axis = best.flags;
    for (int i = 0; i < 3; ++i) d.size[i] = best.size[i], d.centre[i] = best.centre[i];
    uint16_t m = Brn_AddMaterial(ob, d);
    for (uint32_t t : byGroup[gi]) (*matOfTri)[t] = m;
  }
}

// The object (in pieces when its vertices overrun 16-bit indices: the
// further pieces hang from the first with no motion of their own).
void Importer::Emit(const aiNode* n, const std::string& name, Geometry& g, uint32_t parent, uint32_t* position) {
  std::vector<std::vector<uint32_t>> pieces(1);
  std::vector<std::vector<uint32_t>> pieceVerts(1);
  {
    std::unordered_map<uint32_t, uint32_t> seen;
    for (uint32_t t = 0; t < g.tris.size(); ++t) {
      size_t fresh = 0;
      for (uint32_t v : g.tris[t].v) fresh += seen.count(v) ? 0 : 1;
      if (pieceVerts.back().size() + fresh > kMaxVerts) {
        pieces.emplace_back();
        pieceVerts.emplace_back();
        seen.clear();
      }
      for (uint32_t v : g.tris[t].v) {
        if (seen.emplace(v, uint32_t(pieceVerts.back().size())).second) pieceVerts.back().push_back(v);
      }
      pieces.back().push_back(t);
    }
  }
  uint32_t firstPosition = 0;
  for (size_t p = 0; p < pieces.size(); ++p) {
    std::string pname = p == 0 ? name : objectNames_.Take(name.substr(0, 240) + ".part" + std::to_string(p + 1), "part");
    BrnObj* ob = Brn_AddMesh(image_, pname.c_str());
    ++objects_;
    if (objects_ > kMaxNodes) Fail(kExitContent, "more than 65535 objects: over the scene file's limit");
    std::unordered_map<uint32_t, uint16_t> local;
    for (uint32_t v : pieceVerts[p]) {
      local[v] = uint16_t(Brn_AddVertex(ob, g.verts[v][0], g.verts[v][1], g.verts[v][2]));
    }
    if (pieceVerts[p].empty()) Brn_AddVertex(ob, 0, 0, 0);  // a node without geometry: one point, no faces
    std::vector<uint16_t> matOfTri;
    Materials(ob, pname, g, pieces[p], &matOfTri);
    for (uint32_t t : pieces[p]) {
      const auto& tri = g.tris[t];
      Brn_AddPolygon(ob, {local[tri.v[2]], local[tri.v[1]], local[tri.v[0]]}, matOfTri[t]);
      ++trianglesWritten_;
    }
    if (p == 0) {
      firstPosition = objects_;
      if (parent) Brn_SetParent(ob, parent);
      Keys(ob, n);
    } else {
      ++pieces_;
      Brn_SetParent(ob, firstPosition);
      Brn_AddKey(ob, BrnKeyDesc{});
    }
  }
  *position = firstPosition;
}

void Importer::Node(const aiNode* n, uint32_t parent) {
  if (!wanted_.count(n)) return;
  const std::string nodeName = EngineName(n->mName);
  auto light = lightOf_.find(nodeName);
  bool hasMesh = false;
  for (unsigned i = 0; i < n->mNumMeshes; ++i) {
    hasMesh = hasMesh || (sc_->mMeshes[n->mMeshes[i]]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE);
  }
  bool hasChildren = false;
  for (unsigned i = 0; i < n->mNumChildren; ++i) hasChildren = hasChildren || wanted_.count(n->mChildren[i]);
  // The file's own root, unmoved and empty, is no object of the scene.
  bool identity = n->mTransformation.IsIdentity() && !channels_.count(nodeName);
  if (n == sc_->mRootNode && !hasMesh && identity && light == lightOf_.end()) {
    for (unsigned i = 0; i < n->mNumChildren; ++i) Node(n->mChildren[i], parent);
    return;
  }
  if (light != lightOf_.end() && !hasMesh && !hasChildren) {
    Light(light->second, n, parent, true);
    return;
  }
  Geometry g = Gather(n);
  uint32_t position = 0;
  Emit(n, objectNames_.Take(nodeName, "object"), g, parent, &position);
  if (light != lightOf_.end()) Light(light->second, n, position, false);
  for (unsigned i = 0; i < n->mNumChildren; ++i) Node(n->mChildren[i], position);
}

void Importer::Light(const aiLight* l, const aiNode* n, uint32_t parent, bool atNode) {
  pending_.push_back({l, n, parent, atNode});
}

void Importer::Camera() {
  const aiCamera* cam = nullptr;
  if (!o_.camera.empty()) {
    std::string names;
    for (unsigned i = 0; i < sc_->mNumCameras; ++i) {
      std::string nm = EngineName(sc_->mCameras[i]->mName);
      if (nm == o_.camera) cam = sc_->mCameras[i];
      names += (names.empty() ? "" : ", ") + nm;
    }
    if (!cam) Fail(kExitContent, "no camera named '" + o_.camera + "' (the file has: " + (names.empty() ? "none" : names) + ")");
  } else if (sc_->mNumCameras) {
    cam = sc_->mCameras[0];
  }
  BrnCamera* c = Brn_SetCamera(image_, 0);
  if (!cam) {
    DefaultCamera(c);
    return;
  }
  const aiNode* node = sc_->mRootNode->FindNode(cam->mName);
  const std::string nodeName = EngineName(cam->mName);
  Say("note: the engine draws every camera 90 degrees across and 90 down; the field of view of camera '" +
      EngineName(cam->mName) + "' is not kept");
  // The camera's own position is relative to its node, but the glTF and
  // 3DS readers copy the node's place into it as well: where the node is
  // moved at all, the node alone places the camera.
  aiVector3D offset = cam->mPosition;
  const aiVector3D nodeAt = node ? aiVector3D(node->mTransformation.a4, node->mTransformation.b4,
                                              node->mTransformation.c4)
                                 : aiVector3D();
  if (node && (nodeAt.SquareLength() > 0 || channels_.count(nodeName))) offset = aiVector3D(0, 0, 0);
  std::vector<BrnKeyDesc> keys;
  const double* near = nullptr;
  double lastHpb[3];
  for (int f = first_; f <= last_; ++f) {
    Affine w = node ? WorldAt(node, f / fps_) : Affine_Identity();
    // The camera's own frame in its node, mirrored like everything else.
    double p[3] = {offset.x * o_.scale, offset.y * o_.scale, -offset.z * o_.scale};
    double look[3] = {cam->mLookAt.x, cam->mLookAt.y, -cam->mLookAt.z}, up[3] = {cam->mUp.x, cam->mUp.y, -cam->mUp.z};
    double pos[3], fwd[3], u[3];
    for (int i = 0; i < 3; ++i) {
      pos[i] = w[i][0] * p[0] + w[i][1] * p[1] + w[i][2] * p[2] + w[i][3];
      fwd[i] = w[i][0] * look[0] + w[i][1] * look[1] + w[i][2] * look[2];
      u[i] = w[i][0] * up[0] + w[i][1] * up[1] + w[i][2] * up[2];
    }
    auto norm = [](double* v) {
      double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
    };
    norm(fwd);
    double right[3] = {u[1] * fwd[2] - u[2] * fwd[1], u[2] * fwd[0] - u[0] * fwd[2], u[0] * fwd[1] - u[1] * fwd[0]};
    norm(right);
    double up2[3] = {fwd[1] * right[2] - fwd[2] * right[1], fwd[2] * right[0] - fwd[0] * right[2],
                     fwd[0] * right[1] - fwd[1] * right[0]};
    double hpb[3];
    Camera_AnglesFromRows(right, up2, fwd, near, hpb);
    std::memcpy(lastHpb, hpb, sizeof hpb);
    near = lastHpb;
    BrnKeyDesc d;
    d.frame = float(f);
    for (int i = 0; i < 3; ++i) d.pos[i] = float(pos[i]), d.hpb[i] = float(hpb[i]);
    keys.push_back(d);
  }
  bool still = true;
  for (const BrnKeyDesc& k : keys) {
    for (int i = 0; i < 3; ++i) still = still && k.pos[i] == keys[0].pos[i] && k.hpb[i] == keys[0].hpb[i];
  }
  if (still) keys.resize(1);
  for (const BrnKeyDesc& k : keys) Brn_AddCameraKey(c, k);
}

// The scene's bounding sphere at the first frame, in engine space.
void Importer::Bounds(double centre[3], double* radius) {
  if (haveBounds_) {
    std::copy(bounds_.begin(), bounds_.begin() + 3, centre);
    *radius = bounds_[3];
    return;
  }
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  struct Walk {
    const Importer* self;
    double* lo;
    double* hi;
    void Go(const aiNode* n, const Affine& parent) {
      Affine w = Affine_Mul(parent, self->EngineLocal(n, self->first_ / self->fps_));
      for (unsigned i = 0; i < n->mNumMeshes; ++i) {
        const aiMesh* m = self->sc_->mMeshes[n->mMeshes[i]];
        if (!(m->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
          double p[3] = {m->mVertices[v].x * self->o_.scale, m->mVertices[v].y * self->o_.scale,
                         -m->mVertices[v].z * self->o_.scale};
          for (int k = 0; k < 3; ++k) {
            double q = w[k][0] * p[0] + w[k][1] * p[1] + w[k][2] * p[2] + w[k][3];
            lo[k] = std::min(lo[k], q), hi[k] = std::max(hi[k], q);
          }
        }
      }
      for (unsigned i = 0; i < n->mNumChildren; ++i) Go(n->mChildren[i], w);
    }
  } walk{this, lo, hi};
  walk.Go(sc_->mRootNode, Affine_Identity());
  double r = 0;
  for (int k = 0; k < 3; ++k) {
    centre[k] = (lo[k] + hi[k]) / 2;
    r += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
  }
  *radius = std::sqrt(r);
  bounds_ = {centre[0], centre[1], centre[2], *radius};
  haveBounds_ = true;
}

// No camera in the file: one before the scene (on its -z side, the front
// the file's own +z faces), far enough for all of it to be seen.
void Importer::DefaultCamera(BrnCamera* c) {
  double centre[3], r;
  Bounds(centre, &r);
  // The sphere around the bounds fits the 90-degree view at r / sin 45.
  double dist = r * 1.4142135623730951 * 1.05 + 1;
  BrnKeyDesc d;
  d.frame = float(first_);
  d.pos[0] = float(centre[0]);
  d.pos[1] = float(centre[1]);
  d.pos[2] = float(centre[2] - dist);
  Brn_AddCameraKey(c, d);
  char line[200];
  std::snprintf(line, sizeof line, "no camera in the file: one looks at the scene's centre (%.4g %.4g %.4g) from %.4g units",
                centre[0], centre[1], centre[2], dist);
  Say(line);
  if (r < 20) {
    Say("warning: the scene is " + std::to_string(int(std::ceil(2 * r))) +
        " units across and the engine's near plane lies 1 unit before the camera: --scale brings it nearer the " +
        "city's size (hundreds of units)");
  }
}

// No light in the file: the engine would show the ambient level only, so a
// light goes where the camera starts, as viewers light a scene without any,
// bright enough to light the scene's centre at about 200 of 253 levels.
void Importer::HeadLight() {
  double centre[3], r;
  Bounds(centre, &r);
  const float* at = image_->Camera->Keys[0].Pos;
  double d2 = 0;
  for (int k = 0; k < 3; ++k) d2 += (centre[k] - at[k]) * (centre[k] - at[k]);
  BrnLgt* l = Brn_AddOmni(image_, objectNames_.Take("headlight", "headlight").c_str(), 255, 255, 255);
  BrnKeyDesc k;
  k.frame = float(first_);
  for (int i = 0; i < 3; ++i) k.pos[i] = at[i];
  Brn_AddLightKey(l, k);
  Brn_AddIntensity(l, float(first_), float(200 * std::max(d2, 1.0) / (0.5 * 1500 * 255)));
  Brn_AddRange(l, float(first_), 1e-3f);
  Say("no light in the file: a white omni light 'headlight' is placed at the camera");
}

// Folders the output needs, made one level at a time; the ones made here
// are listed so a failure can take them away again.
bool MakeFolders(const std::string& path, std::vector<std::string>* made, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = File_WriteError(path, ENOTDIR);
    return false;
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), made, error)) return false;
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = File_WriteError(path, errno);
    return false;
  }
  made->push_back(path);
  return true;
}

void Importer::Write() {
  const std::string out = o_.out;
  std::string dir = out.find('/') == std::string::npos ? "." : out.substr(0, out.find_last_of('/'));
  if (dir.empty()) dir = "/";
  textureDir_ = o_.textures;
  if (textureDir_.empty()) {
    // In a data set (OUT in its Scenes/ folder) the engine looks for the
    // textures in the Textures/ folder beside Scenes/.
    std::string folder = Lower(dir.substr(dir.find_last_of('/') + 1));
    std::string up = dir.find('/') == std::string::npos ? "." : dir.substr(0, dir.find_last_of('/'));
    textureDir_ = folder == "scenes" ? up + "/Textures" : dir + "/Textures";
  }
  std::vector<uint8_t> bytes = Write_BRN(image_);
  std::vector<std::string> written, made;
  std::string err;
  auto fail = [&](const std::string& line) {
    for (const std::string& w : written) unlink(w.c_str());
    for (auto f = made.rbegin(); f != made.rend(); ++f) rmdir(f->c_str());
    Fail(kExitWrite, line);
  };
  bool used = false;
  for (const auto& [src, t] : textures_) used = used || t.used;
  if (used && !MakeFolders(textureDir_, &made, &err)) fail(err);
  for (const auto& [src, t] : textures_) {
    if (!t.used) continue;  // baked
    std::string path = textureDir_ + "/" + t.file;
    if (!Write_Atomic(path, t.jpeg, &err)) fail(err);
    written.push_back(path);
  }
  if (!MakeFolders(dir, &made, &err) || !Write_Atomic(out, bytes, &err)) fail(err);
}

int Importer::Run() {
  Read();
  Timing();
  for (unsigned i = 0; i < sc_->mNumLights; ++i) lightOf_[EngineName(sc_->mLights[i]->mName)] = sc_->mLights[i];
  uint64_t triangles = 0;
  for (unsigned i = 0; i < sc_->mNumMeshes; ++i) {
    if (sc_->mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) triangles += sc_->mMeshes[i]->mNumFaces;
  }
  if (triangles == 0) Fail(kExitContent, o_.in + ": the scene has no mesh with faces");
  Want(sc_->mRootNode);
  image_ = Brn_NewScene(uint32_t(std::max(first_, 0)), uint32_t(std::max(last_, 0)));
  Node(sc_->mRootNode, 0);
  if (trianglesWritten_ == 0) Fail(kExitContent, o_.in + ": every face of the scene is degenerate");
  for (const PendingLight& p : pending_) {
    const aiLight* l = p.light;
    if (l->mType != aiLightSource_POINT) {
      Say("warning: light '" + EngineName(l->mName) + "' is not a point light; it becomes an omni light" +
          (l->mType == aiLightSource_DIRECTIONAL ? " far along its direction" : ""));
    }
    aiColor3D c = l->mColorDiffuse;
    float most = std::max({c.r, c.g, c.b});
    auto byte = [most](float v) { return uint8_t(most > 0 ? std::lround(std::clamp(v / most, 0.0f, 1.0f) * 255) : 0); };
    BrnLgt* lg = Brn_AddOmni(image_, objectNames_.Take(EngineName(l->mName), "light").c_str(), byte(c.r), byte(c.g),
                             byte(c.b));
    ++lights_;
    if (objects_ + lights_ > kMaxNodes) Fail(kExitContent, "more than 65535 objects and lights: over the scene file's limit");
    if (p.parent) Brn_SetLightParent(lg, p.parent);
    // Intensity: a colour of 1 lights a surface facing it at one unit (at
    // the file's scale) fully under the viewer's factors: 253 light levels
    // from 0.5 x 1500 x 255 x intensity / d^2. The engine's light always
    // falls off with the square of the distance; a light that does not
    // (sun, constant attenuation) gets its full strength where the scene's
    // centre is.
    const double full = 253.0 / (0.5 * 1500 * 255);
    double unit = o_.scale * o_.scale;
    const bool steady = l->mType == aiLightSource_DIRECTIONAL ||
                        (l->mAttenuationQuadratic == 0 && l->mAttenuationLinear == 0);
    double centre[3], radius;
    Bounds(centre, &radius);
    const Affine at0 = WorldAt(p.node, first_ / fps_);
    if (l->mType == aiLightSource_DIRECTIONAL) {
      // A sun: from far along its direction, four radii from the centre.
      aiVector3D dir = l->mDirection;
      double d[3] = {dir.x, dir.y, -dir.z}, w[3];
      for (int i = 0; i < 3; ++i) w[i] = at0[i][0] * d[0] + at0[i][1] * d[1] + at0[i][2] * d[2];
      double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      if (len == 0) w[1] = -1, len = 1;
      sunAt_ = {centre[0] - w[0] / len * radius * 4, centre[1] - w[1] / len * radius * 4,
                centre[2] - w[2] / len * radius * 4};
    }
    if (steady) {
      double q[3] = {l->mPosition.x * o_.scale, l->mPosition.y * o_.scale, -l->mPosition.z * o_.scale}, d2 = 0;
      for (int i = 0; i < 3; ++i) {
        double wi = l->mType == aiLightSource_DIRECTIONAL
                        ? sunAt_[size_t(i)]
                        : at0[i][0] * q[0] + at0[i][1] * q[1] + at0[i][2] * q[2] + at0[i][3];
        d2 += (wi - centre[i]) * (wi - centre[i]);
      }
      unit = std::max(d2, 1.0);
    }
    Brn_AddIntensity(lg, float(first_), float(most * full * unit));
    // The engine's range keeps a light off meshes nearer than it; the least
    // range still switches the light on.
    Brn_AddRange(lg, float(first_), 1e-3f);
    if (l->mType == aiLightSource_DIRECTIONAL) {
      // Placed in the world: no parent, one key.
      Brn_SetLightParent(lg, 0);
      BrnKeyDesc d;
      d.frame = float(first_);
      for (int i = 0; i < 3; ++i) d.pos[i] = float(sunAt_[size_t(i)]);
      Brn_AddLightKey(lg, d);
      continue;
    }
    for (int f = first_; f <= last_; ++f) {
      Affine w = p.atNode ? EngineLocal(p.node, f / fps_) : Affine_Identity();
      double q[3] = {l->mPosition.x * o_.scale, l->mPosition.y * o_.scale, -l->mPosition.z * o_.scale};
      BrnKeyDesc d;
      d.frame = float(f);
      for (int i = 0; i < 3; ++i) d.pos[i] = float(w[i][0] * q[0] + w[i][1] * q[1] + w[i][2] * q[2] + w[i][3]);
      if (f > first_ && std::equal(d.pos, d.pos + 3, lg->Keys[0].Pos) && !channels_.count(EngineName(p.node->mName))) break;
      Brn_AddLightKey(lg, d);
    }
  }
  Camera();
  if (lights_ == 0) HeadLight();
  Write();
  char line[400];
  std::snprintf(line, sizeof line,
                "%s: %u objects (%u extra pieces), %llu triangles from %llu in the file's meshes (%llu degenerate "
                "dropped), %u lights, frames %d..%d at %g per second, %zu textures",
                o_.out.c_str(), objects_, pieces_, static_cast<unsigned long long>(trianglesWritten_),
                static_cast<unsigned long long>(triangles), static_cast<unsigned long long>(dropped_), lights_, first_,
                last_, fps_, textures_.size());
  Say(line);
  return kExitOk;
}
}  // namespace

int Import_Run(const ImportOptions& o) {
  Importer imp(o);
  int code;
  try {
    code = imp.Run();
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "orbit-import: %s\n", f.line.c_str());
    code = f.code;
  }
  return code;
}
