// import.cpp -- a file assimp reads becomes a scene file: the node tree as
// objects with parents, their poses sampled into keys at the key rate, point
// lights as omni lights, one camera, and per mesh and material a fitted
// texture projection (or, with bake, the texture's colours on the faces).
// Everything is checked and converted in memory first; files are written
// only when all of it succeeded.
#include <assimp/postprocess.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/file_out.h"
#include "tools/scene_io/import_internal.h"

namespace scene_import {
void Importer::Read() {
  struct stat st;
  if (stat(o_.in.c_str(), &st) != 0) Fail(kExitInput, o_.in + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail(kExitInput, o_.in + ": not a file");
  if (access(o_.in.c_str(), R_OK) != 0) Fail(kExitInput, o_.in + ": " + std::strerror(errno));
  // Points and lines are sorted apart from the triangles and left out later,
  // not removed here: a file of nothing else is then "no mesh", not a file
  // assimp refuses. Vertices are joined again by position once in engine
  // space, and faces without area are dropped there (and counted: assimp
  // would turn them into lines and points). The flip makes v count from the
  // top row, as the engine's and the image's rows do.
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
    // "none" asks for the placed camera, unless the file has one by that name.
    if (!cam && o_.camera != "none") {
      Fail(kExitContent, "no camera named '" + o_.camera + "' (the file has: " + (names.empty() ? "none" : names) + ")");
    }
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

// No camera in the file (or none wanted): one before the scene (on its -z side, the front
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
  std::snprintf(line, sizeof line, "%s: one looks at the scene's centre (%.4g %.4g %.4g) from %.4g units",
                sc_->mNumCameras ? "the file's cameras are not used" : "no camera in the file", centre[0], centre[1],
                centre[2], dist);
  Say(line);
  if (r < 20) {
    Say("warning: the scene is " + std::to_string(int(std::ceil(2 * r))) +
        " units across and the engine's near plane lies 1 unit before the camera: --scale brings it nearer the " +
        "city's size (hundreds of units)");
  }
}

// No light in the file: the engine would show the ambient level only, so a
// light goes where the camera starts, as viewers light a scene without any,
// bright enough to light the scene's centre at about 140 of 253 levels (its nearer
// faces get more).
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
  Brn_AddIntensity(l, float(first_), float(140 * std::max(d2, 1.0) / (0.5 * 1500 * 255)));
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

// A file's light as an omni light, made once every object is there: lights
// come after the objects in the file.
void Importer::MakeLight(const PendingLight& p) {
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
  // from 0.5 x 1500 x 255 x intensity / d^2.
  const double full = 253.0 / (0.5 * 1500 * 255);
  double centre[3], radius;
  Bounds(centre, &radius);
  const Affine at0 = WorldAt(p.node, first_ / fps_);
  if (l->mType == aiLightSource_DIRECTIONAL) PlaceSun(l, at0, centre, radius);
  const double unit = LightUnit(l, at0, centre);
  Brn_AddIntensity(lg, float(first_), float(most * full * unit));
  // The engine's range keeps a light off meshes nearer than it; the least
  // range still switches the light on.
  Brn_AddRange(lg, float(first_), 1e-3f);
  LightKeys(lg, p);
}

// A sun: from far along its direction, four radii from the centre.
void Importer::PlaceSun(const aiLight* l, const Affine& at0, const double centre[3], double radius) {
  aiVector3D dir = l->mDirection;
  double d[3] = {dir.x, dir.y, -dir.z}, w[3];
  for (int i = 0; i < 3; ++i) w[i] = at0[i][0] * d[0] + at0[i][1] * d[1] + at0[i][2] * d[2];
  double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len == 0) w[1] = -1, len = 1;
  sunAt_ = {centre[0] - w[0] / len * radius * 4, centre[1] - w[1] / len * radius * 4,
            centre[2] - w[2] / len * radius * 4};
}

// The squared distance the light's full strength is given at. The engine's
// light always falls off with the square of the distance; a light that does
// not (sun, constant attenuation) gets its full strength where the scene's
// centre is, the others at one unit of the file's scale.
double Importer::LightUnit(const aiLight* l, const Affine& at0, const double centre[3]) const {
  const bool steady = l->mType == aiLightSource_DIRECTIONAL ||
                      (l->mAttenuationQuadratic == 0 && l->mAttenuationLinear == 0);
  if (!steady) return o_.scale * o_.scale;
  double q[3] = {l->mPosition.x * o_.scale, l->mPosition.y * o_.scale, -l->mPosition.z * o_.scale}, d2 = 0;
  for (int i = 0; i < 3; ++i) {
    double wi = l->mType == aiLightSource_DIRECTIONAL
                    ? sunAt_[size_t(i)]
                    : at0[i][0] * q[0] + at0[i][1] * q[1] + at0[i][2] * q[2] + at0[i][3];
    d2 += (wi - centre[i]) * (wi - centre[i]);
  }
  return std::max(d2, 1.0);
}

// The light's place at every frame; a sun and a light that never moves
// get one key.
void Importer::LightKeys(BrnLgt* lg, const PendingLight& p) {
  const aiLight* l = p.light;
  if (l->mType == aiLightSource_DIRECTIONAL) {
    // Placed in the world: no parent, one key.
    Brn_SetLightParent(lg, 0);
    BrnKeyDesc d;
    d.frame = float(first_);
    for (int i = 0; i < 3; ++i) d.pos[i] = float(sunAt_[size_t(i)]);
    Brn_AddLightKey(lg, d);
    return;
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

// The file read and checked, the scene made in memory, then written.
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
  for (const PendingLight& p : pending_) MakeLight(p);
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
}  // namespace scene_import

int Import_Run(const ImportOptions& o) {
  scene_import::Importer imp(o);
  int code;
  try {
    code = imp.Run();
  } catch (const scene_import::Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "orbit-import: %s\n", f.line.c_str());
    code = f.code;
  }
  return code;
}
