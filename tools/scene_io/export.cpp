// export.cpp -- a scene file as the engine loads it, handed to assimp's
// exporters: every face with the texture coordinates the engine's projections
// gave it, materials with their textures as PNG, the hierarchy with every
// node's pose sampled at every frame, omni lights as point lights, the camera.
#include <assimp/scene.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <nlohmann/json.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/ImgCode/ImgCode.h"
#include "engine/Math/Math.h"
#include "engine/Render/Render.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tools/file_out.h"
#include "tools/scene_io/scene_io.h"
#include "tools/scene_io/texture_io.h"

namespace {
// What the guest takes out of the engine, in engine space.
struct XTri {
  float pos[3][3];
  float uv[3][2];  // texture widths, v from the top
  uint32_t material;
  uint32_t vert[3];  // the engine's vertex indices, for smooth normals
};
struct XMat {
  std::string name;
  float rgb[3];
  uint32_t flags;
  int texture = -1;
};
struct XNode {
  std::string name;
  int parent = -1;
  bool omni = false;
  float omniRgb[3] = {0, 0, 0};
  float intensity = 0;
  std::vector<XTri> tris;
  std::vector<Affine> world;  // per frame
};
struct XCamera {
  std::vector<Affine> world;  // rows: right, up, forward and the position
};
struct Snapshot {
  float start = 0, end = 0;
  std::vector<XNode> nodes;
  std::vector<XMat> mats;
  std::vector<std::pair<std::string, Rgba>> textures;
  XCamera camera;
};

Snapshot g_snap;
constexpr double kMaxSamples = 5000000;
std::string g_sceneDir, g_sceneFile, g_data;

Rgba FromTexture(const Texture* t) {
  Rgba img;
  img.w = img.h = 256;
  img.px.resize(256 * 256 * 4);
  const int cpp = t->BPP == 8 ? 1 : (t->BPP <= 16 ? 2 : (t->BPP == 24 ? 3 : 4));
  for (size_t i = 0; i < 65536; ++i) {
    const uint8_t* s = t->Data + i * size_t(cpp);
    uint8_t* d = &img.px[i * 4];
    if (cpp == 1) {
      const Palette& p = t->Pal[*s];
      // 6-bit components back to 8 bits, the top bits repeated below.
      d[0] = uint8_t(p.R << 2 | p.R >> 4), d[1] = uint8_t(p.G << 2 | p.G >> 4), d[2] = uint8_t(p.B << 2 | p.B >> 4);
    } else {
      uint32_t v = 0;
      for (int k = 0; k < cpp; ++k) v |= uint32_t(s[k]) << (8 * k);
      RGBTriple c;
      if (t->BPP == 15) {
        IMGExtract_15Bit(v, &c);
      } else if (t->BPP == 16) {
        IMGExtract_16Bit(v, &c);
      } else {
        IMGExtract_24Bit(v, &c);
      }
      d[0] = c.R, d[1] = c.G, d[2] = c.B;
    }
    d[3] = 255;
  }
  return img;
}

Affine NodeWorld(const _Object_* n) {
  Affine a;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a[i][j] = (*n->Rot)[i][j];
  }
  a[0][3] = n->Pos->x, a[1][3] = n->Pos->y, a[2][3] = n->Pos->z;
  return a;
}

// The scene loaded as orbit-view loads it: its folder for the file, the
// data folder for its textures.
Scene* LoadScene() {
  Init_Identities();
  dos_setroot(g_sceneDir);
  BrnScene* image = ReadBRN(g_sceneFile.c_str());
  dos_setroot(g_data);
  static Scene sc;
  SceneGroup = &sc;
  Scene* converted = ConvertBRN(image);
  Delete_Scene(image);
  sc = *converted;
  std::free(converted);
  return &sc;
}

// Materials and textures numbered as the faces first name them; a texture
// the engine cannot load is left out (-1) and its material drawn plain.
struct MaterialTable {
  Snapshot& s;
  std::map<const Material*, uint32_t> mats;
  std::map<const Texture*, int> textures;

  uint32_t Of(const Material* m) {
    auto it = mats.find(m);
    if (it != mats.end()) return it->second;
    XMat x;
    x.name = m && m->Name ? m->Name : "";
    x.rgb[0] = m ? m->R : 200, x.rgb[1] = m ? m->G : 200, x.rgb[2] = m ? m->B : 200;
    x.flags = m ? m->Flags : 0;
    if (m && m->Txtr) x.texture = TextureOf(m->Txtr);
    s.mats.push_back(x);
    return mats[m] = uint32_t(s.mats.size() - 1);
  }

  int TextureOf(Texture* t) {
    auto it = textures.find(t);
    if (it != textures.end()) return it->second;
    if (!t->Data) Load_Texture(t);
    int at = -1;
    if (t->Data) {
      std::string file = t->FileName ? t->FileName : "texture";
      file = file.substr(file.find_last_of('/') + 1);
      s.textures.emplace_back(file.substr(0, file.find_last_of('.')), FromTexture(t));
      at = int(s.textures.size() - 1);
    }
    textures.emplace(t, at);
    return at;
  }
};

// A mesh's faces in engine space with the texture coordinates the engine's
// projection gave them.
void TakeFaces(const _TriMesh_* m, MaterialTable* mats, std::vector<XTri>* tris) {
  for (uint32_t i = 0; i < m->FNum; ++i) {
    const Face& f = m->Faces[i];
    XTri t;
    // The engine's corners A, B, C run counter-clockwise on the screen
    // seen from the front, as every viewer's do (the file's polygons run
    // the other way; the loader turns them round).
    const Vertex* c[3] = {f.A, f.B, f.C};
    const float uv[3][2] = {{f.U1, f.V1}, {f.U2, f.V2}, {f.U3, f.V3}};
    for (int k = 0; k < 3; ++k) {
      t.pos[k][0] = c[k]->Pos.x, t.pos[k][1] = c[k]->Pos.y, t.pos[k][2] = c[k]->Pos.z;
      t.uv[k][0] = uv[k][0] / 256, t.uv[k][1] = uv[k][1] / 256;
      t.vert[k] = uint32_t(c[k] - m->Verts);
    }
    t.material = mats->Of(f.Mat);
    tris->push_back(t);
  }
}

// One object of the scene as a node: an omni light's colour and intensity,
// or a mesh's faces.
XNode TakeNode(const _Object_* n, int parent, MaterialTable* mats) {
  XNode x;
  x.name = n->Name ? n->Name : "";
  x.parent = parent;
  if (n->Type == Obj_TypeOmni) {
    const _Omni_* o = static_cast<const _Omni_*>(n->Data);
    x.omni = true;
    x.omniRgb[0] = o->R, x.omniRgb[1] = o->G, x.omniRgb[2] = o->B;
    if (o->IntTrack.NumKeys) x.intensity = o->IntTrack.Keys[0].Val.x;
  } else {
    TakeFaces(static_cast<const _TriMesh_*>(n->Data), mats, &x.tris);
  }
  return x;
}

// The camera's pose, its rows as XCamera keeps them.
Affine ViewWorld() {
  Affine c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) c[i][j] = View->Rot[i][j];
  }
  c[0][3] = View->Pos.x, c[1][3] = View->Pos.y, c[2][3] = View->Pos.z;
  return c;
}

// The scene played through frame by frame: every node's world pose and the
// camera's at each.
void SamplePoses(Scene* sc, const std::vector<const _Object_*>& order, Snapshot* s) {
  View = sc->Cameras;
  Restore_Splines(sc);
  for (float f = s->start; f <= s->end; f += 1) {
    CurFrame = f;
    Animate_Objects(sc);
    for (size_t i = 0; i < order.size(); ++i) s->nodes[i].world.push_back(NodeWorld(order[i]));
    s->camera.world.push_back(ViewWorld());
  }
}

// Runs on the virtual PC: the scene's objects, materials and textures taken
// out of the engine, then their poses at every frame.
int Guest() {
  Scene* sc = LoadScene();
  Snapshot& s = g_snap;
  s.start = sc->StartFrame;
  s.end = sc->EndFrame < sc->StartFrame ? sc->StartFrame : sc->EndFrame;
  MaterialTable mats{s, {}, {}};
  std::map<const _Object_*, int> nodeIndex;
  std::vector<const _Object_*> order;
  for (const _Object_* n = sc->Objects; n; n = n->Next) {
    XNode x = TakeNode(n, n->Parent ? nodeIndex.at(n->Parent) : -1, &mats);
    nodeIndex[n] = int(s.nodes.size());
    order.push_back(n);
    s.nodes.push_back(std::move(x));
  }
  // Every node's pose at every frame is kept: a scene whose frame range
  // would take more than about half a gigabyte of them is refused.
  const double samples = (double(s.end) - double(s.start) + 1) * double(order.size() + 1);
  if (!(samples <= kMaxSamples)) {
    return kExitContent;
  }
  SamplePoses(sc, order, &s);
  return 0;
}

aiMatrix4x4 ToAi(const Affine& a) {
  return aiMatrix4x4(ai_real(a[0][0]), ai_real(a[0][1]), ai_real(a[0][2]), ai_real(a[0][3]), ai_real(a[1][0]),
                     ai_real(a[1][1]), ai_real(a[1][2]), ai_real(a[1][3]), ai_real(a[2][0]), ai_real(a[2][1]),
                     ai_real(a[2][2]), ai_real(a[2][3]), 0, 0, 0, 1);
}

template <typename T>
T** Array(const std::vector<T*>& v) {
  if (v.empty()) return nullptr;
  T** a = new T*[v.size()];
  std::copy(v.begin(), v.end(), a);
  return a;
}

aiString AiName(const std::string& s) { return aiString(s); }

struct PointLight {
  std::string node;
  float rgb[3], intensity;
};

struct Built {
  std::unique_ptr<aiScene> scene;
  std::vector<PointLight> lights;  // for the glTF files, which assimp writes without lights
  std::vector<bool> unlit;         // per material, the same
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // texture files beside the output
};

// The camera's pose as a node of the file: its axes mirrored, looking down
// its own -z as the files' cameras do.
Affine CameraNode(const Affine& c) {
  Affine a = Affine_Identity();
  for (int i = 0; i < 3; ++i) {
    const double m = i == 2 ? -1 : 1;
    a[i][0] = m * c[0][i];
    a[i][1] = m * c[1][i];
    a[i][2] = -m * c[2][i];
    a[i][3] = m * c[i][3];
  }
  return a;
}

// Textures: inside the file where the format can hold them, else PNG
// files beside it named after the output. Gives the name each is found by.
std::vector<std::string> AddTextures(const Snapshot& s, const std::string& stem, bool embed, Built* b) {
  std::vector<std::string> texRef;
  std::vector<aiTexture*> embedded;
  for (size_t i = 0; i < s.textures.size(); ++i) {
    std::vector<uint8_t> png = Png_Encode(s.textures[i].second);
    if (embed) {
      aiTexture* t = new aiTexture;
      t->mWidth = unsigned(png.size());
      t->mHeight = 0;
      std::strcpy(t->achFormatHint, "png");
      t->pcData = reinterpret_cast<aiTexel*>(new uint8_t[png.size()]);
      std::memcpy(t->pcData, png.data(), png.size());
      t->mFilename = AiName(s.textures[i].first + ".png");
      embedded.push_back(t);
      texRef.push_back("*" + std::to_string(i));
    } else {
      std::string file = stem + "_" + s.textures[i].first + ".png";
      b->files.emplace_back(file, std::move(png));
      texRef.push_back(file);
    }
  }
  b->scene->mNumTextures = unsigned(embedded.size());
  b->scene->mTextures = Array(embedded);
  return texRef;
}

// The materials as the files' readers take them, their textures by texRef.
void AddMaterials(const Snapshot& s, const std::vector<std::string>& texRef, Built* b) {
  std::vector<aiMaterial*> mats;
  for (const XMat& m : s.mats) {
    aiMaterial* a = new aiMaterial;
    aiString name = AiName(m.name.empty() ? "material" : m.name);
    a->AddProperty(&name, AI_MATKEY_NAME);
    // A textured face shows its texture's colours, lit: white lets a
    // viewer's base colour factor leave them as they are.
    aiColor4D c(m.rgb[0] / 255, m.rgb[1] / 255, m.rgb[2] / 255, 1);
    if (m.texture >= 0) c = aiColor4D(1, 1, 1, 1);
    a->AddProperty(&c, 1, AI_MATKEY_BASE_COLOR);
    aiColor3D d(c.r, c.g, c.b);
    a->AddProperty(&d, 1, AI_MATKEY_COLOR_DIFFUSE);
    float opacity = (m.flags & Mat_Transparent) ? 0.5f : 1.0f;
    a->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    int two = (m.flags & Mat_TwoSided) ? 1 : 0;
    a->AddProperty(&two, 1, AI_MATKEY_TWOSIDED);
    // Not vertex-lit, the engine draws a texture at its own brightness
    // (glTF: KHR_materials_unlit) and a plain colour by light levels alone.
    int shading = (m.flags & Mat_Gouraud) ? aiShadingMode_Gouraud : aiShadingMode_Unlit;
    a->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
    if (m.texture >= 0) {
      aiString path = AiName(texRef[size_t(m.texture)]);
      a->AddProperty(&path, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0));
      a->AddProperty(&path, AI_MATKEY_TEXTURE(aiTextureType_BASE_COLOR, 0));
    }
    mats.push_back(a);
    b->unlit.push_back(!(m.flags & Mat_Gouraud));
  }
  if (mats.empty()) mats.push_back(new aiMaterial);  // the formats want one
  b->scene->mNumMaterials = unsigned(mats.size());
  b->scene->mMaterials = Array(mats);
}

// Names made unique (".2", ".3", ... as orbit-import does): the glTF
// writer would rename repeats its own way, and animation channels and
// lights find their nodes by name.
std::vector<std::string> UniqueNames(const std::vector<XNode>& nodes) {
  std::set<std::string> used = {"Camera"};
  std::vector<std::string> unique;
  for (const XNode& n : nodes) {
    std::string name = n.name.empty() ? "object" : n.name;
    for (int k = 2; used.count(name); ++k) name = (n.name.empty() ? "object" : n.name) + "." + std::to_string(k);
    used.insert(name);
    unique.push_back(name);
  }
  return unique;
}

// A node's pose at frame f in its parent's frame, in the files' world.
Affine LocalPose(const Snapshot& s, const XNode& n, size_t f) {
  Affine l = n.parent < 0 ? n.world[f] : Affine_Mul(Affine_Inverse(s.nodes[size_t(n.parent)].world[f]), n.world[f]);
  return Affine_Mirror(l);
}

// A key at every frame for a node that moves (or always, where asked), else
// no channel at all.
aiNodeAnim* Channel(const std::string& name, size_t frames, const std::function<Affine(size_t)>& at,
                    bool always = false) {
  bool moves = always && frames > 1;
  const Affine a0 = at(0);
  for (size_t f = 1; f < frames && !moves; ++f) {
    Affine a = at(f);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) moves = moves || std::fabs(a[i][j] - a0[i][j]) > 1e-6;
    }
  }
  if (!moves) return nullptr;
  aiNodeAnim* c = new aiNodeAnim;
  c->mNodeName = AiName(name);
  c->mNumPositionKeys = c->mNumRotationKeys = c->mNumScalingKeys = unsigned(frames);
  c->mPositionKeys = new aiVectorKey[frames];
  c->mRotationKeys = new aiQuatKey[frames];
  c->mScalingKeys = new aiVectorKey[frames];
  for (size_t f = 0; f < frames; ++f) {
    aiVector3D scale, pos;
    aiQuaternion rot;
    ToAi(at(f)).Decompose(scale, rot, pos);
    c->mPositionKeys[f] = aiVectorKey(double(f), pos);
    c->mRotationKeys[f] = aiQuatKey(double(f), rot);
    c->mScalingKeys[f] = aiVectorKey(double(f), scale);
  }
  return c;
}

// An omni light as a point light, noted as well for the glTF files.
aiLight* PointLightOf(const XNode& n, const std::string& name, std::vector<PointLight>* gltf) {
  aiLight* l = new aiLight;
  l->mName = AiName(name);
  l->mType = aiLightSource_POINT;
  // The importer's intensity scale, the other way.
  float k = n.intensity * (0.5f * 1500 * 255) / 253;
  l->mColorDiffuse = aiColor3D(n.omniRgb[0] / 255 * k, n.omniRgb[1] / 255 * k, n.omniRgb[2] / 255 * k);
  l->mColorSpecular = l->mColorDiffuse;
  l->mAttenuationConstant = 0;
  l->mAttenuationLinear = 0;
  l->mAttenuationQuadratic = 1;
  gltf->push_back({name, {n.omniRgb[0] / 255, n.omniRgb[1] / 255, n.omniRgb[2] / 255}, k});
  return l;
}

// The faces of one material as a mesh; every corner its own vertex, as each
// face has its own texture coordinates.
aiMesh* MaterialMesh(const std::string& name, uint32_t mat, bool smooth, const std::vector<const XTri*>& tris) {
  aiMesh* m = new aiMesh;
  m->mName = AiName(name);
  m->mMaterialIndex = mat;
  m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  const size_t nv = tris.size() * 3;
  m->mNumVertices = unsigned(nv);
  m->mVertices = new aiVector3D[nv];
  m->mNormals = new aiVector3D[nv];
  m->mTextureCoords[0] = new aiVector3D[nv];
  m->mNumUVComponents[0] = 2;
  m->mNumFaces = unsigned(tris.size());
  m->mFaces = new aiFace[tris.size()];
  std::map<uint32_t, aiVector3D> vn;  // smooth normals by engine vertex
  std::vector<aiVector3D> fn(tris.size());
  for (size_t t = 0; t < tris.size(); ++t) {
    aiVector3D p[3];
    for (int k = 0; k < 3; ++k) p[k] = aiVector3D(tris[t]->pos[k][0], tris[t]->pos[k][1], -tris[t]->pos[k][2]);
    fn[t] = (p[1] - p[0]) ^ (p[2] - p[0]);  // length: twice the area, the weight below
    for (int k = 0; k < 3 && smooth; ++k) vn[tris[t]->vert[k]] += fn[t];
  }
  for (size_t t = 0; t < tris.size(); ++t) {
    aiFace& face = m->mFaces[t];
    face.mNumIndices = 3;
    face.mIndices = new unsigned[3];
    for (int k = 0; k < 3; ++k) {
      const size_t v = t * 3 + size_t(k);
      face.mIndices[k] = unsigned(v);
      m->mVertices[v] = aiVector3D(tris[t]->pos[k][0], tris[t]->pos[k][1], -tris[t]->pos[k][2]);
      aiVector3D nrm = smooth ? vn[tris[t]->vert[k]] : fn[t];
      m->mNormals[v] = nrm.SquareLength() > 0 ? nrm.Normalize() : aiVector3D(0, 1, 0);
      // Files count v from the bottom row.
      m->mTextureCoords[0][v] = aiVector3D(tris[t]->uv[k][0], 1 - tris[t]->uv[k][1], 0);
    }
  }
  return m;
}

// What the scene is made of until it is handed to the aiScene.
struct Parts {
  std::vector<aiMesh*> meshes;
  std::vector<aiNode*> nodes;
  std::vector<std::vector<aiNode*>> children;  // [0] the root's, [i + 1] node i's
  std::vector<aiLight*> lights;
  std::vector<aiNodeAnim*> channels;
};

// Every node with its meshes (one per material), its light and its motion.
void AddNodes(const Snapshot& s, Built* b, Parts* p) {
  const size_t frames = s.camera.world.size();
  const std::vector<std::string> unique = UniqueNames(s.nodes);
  for (size_t i = 0; i < s.nodes.size(); ++i) {
    const XNode& n = s.nodes[i];
    aiNode* node = new aiNode(unique[i]);
    node->mTransformation = ToAi(LocalPose(s, n, 0));
    if (n.omni) p->lights.push_back(PointLightOf(n, unique[i], &b->lights));
    std::map<uint32_t, std::vector<const XTri*>> byMat;
    for (const XTri& t : n.tris) byMat[t.material].push_back(&t);
    std::vector<unsigned> own;
    for (const auto& [mat, tris] : byMat) {
      const std::string name = byMat.size() > 1 ? unique[i] + "." + std::to_string(mat) : unique[i];
      own.push_back(unsigned(p->meshes.size()));
      p->meshes.push_back(MaterialMesh(name, mat, s.mats[mat].flags & Mat_Gouraud, tris));
    }
    node->mNumMeshes = unsigned(own.size());
    if (!own.empty()) {
      node->mMeshes = new unsigned[own.size()];
      std::copy(own.begin(), own.end(), node->mMeshes);
    }
    p->nodes.push_back(node);
    p->children[size_t(n.parent + 1)].push_back(node);
    if (aiNodeAnim* c = Channel(unique[i], frames, [&, i](size_t f) { return LocalPose(s, s.nodes[i], f); })) {
      p->channels.push_back(c);
    }
  }
}

// The camera as a node of its own under the root, looking as the engine's.
void AddCamera(const Snapshot& s, aiScene* sc, Parts* p) {
  aiNode* camNode = new aiNode("Camera");
  camNode->mTransformation = ToAi(CameraNode(s.camera.world[0]));
  p->children[0].push_back(camNode);
  // The camera's channel goes in even when it stands still: the animation's
  // length is the scene's frame range, which a reader takes from it.
  const auto at = [&](size_t f) { return CameraNode(s.camera.world[f]); };
  if (aiNodeAnim* c = Channel("Camera", s.camera.world.size(), at, true)) p->channels.push_back(c);
  aiCamera* cam = new aiCamera;
  cam->mName = camNode->mName;
  cam->mPosition = aiVector3D(0, 0, 0);
  cam->mLookAt = aiVector3D(0, 0, -1);
  cam->mUp = aiVector3D(0, 1, 0);
  cam->mHorizontalFOV = 3.14159265f / 4;  // half of the engine's 90 degrees
  cam->mAspect = 4.0f / 3.0f;
  cam->mClipPlaneNear = 1;
  cam->mClipPlaneFar = 25000;
  sc->mNumCameras = 1;
  sc->mCameras = new aiCamera*[1]{cam};
}

// The tree hung together under the root and the parts handed to the scene.
void Assemble(aiScene* sc, aiNode* root, size_t frames, Parts* p) {
  auto attach = [&](aiNode* parent, std::vector<aiNode*>& kids) {
    if (kids.empty()) return;
    parent->mNumChildren = unsigned(kids.size());
    parent->mChildren = Array(kids);
    for (aiNode* k : kids) k->mParent = parent;
  };
  attach(root, p->children[0]);
  for (size_t i = 0; i < p->nodes.size(); ++i) attach(p->nodes[i], p->children[i + 1]);
  sc->mRootNode = root;
  sc->mNumMeshes = unsigned(p->meshes.size());
  sc->mMeshes = Array(p->meshes);
  sc->mNumLights = unsigned(p->lights.size());
  sc->mLights = Array(p->lights);
  if (!p->channels.empty()) {
    aiAnimation* a = new aiAnimation;
    a->mName = AiName("Take");
    a->mTicksPerSecond = 30;  // orbit-view plays 30 scene frames a second
    a->mDuration = double(frames - 1);
    a->mNumChannels = unsigned(p->channels.size());
    a->mChannels = Array(p->channels);
    sc->mNumAnimations = 1;
    sc->mAnimations = new aiAnimation*[1]{a};
  }
}

// The snapshot as assimp's scene in the files' world, with what assimp's
// glTF writer leaves out kept on the side.
Built Build(const Snapshot& s, const std::string& stem, bool embed) {
  Built b;
  b.scene = std::make_unique<aiScene>();
  AddMaterials(s, AddTextures(s, stem, embed, &b), &b);
  Parts p;
  p.children.resize(s.nodes.size() + 1);
  AddNodes(s, &b, &p);
  AddCamera(s, b.scene.get(), &p);
  Assemble(b.scene.get(), new aiNode(stem), s.camera.world.size(), &p);
  return b;
}

// assimp's glTF 2 writer leaves cameras, lights and unlit materials out:
// they go into the JSON it wrote, the camera on the node "Camera", each omni
// light as a KHR_lights_punctual point light on the node of its name, the
// materials the engine does not light as KHR_materials_unlit.
bool Gltf_AddCameraAndLights(std::vector<uint8_t>* file, bool binary, const Built& b) {
  const std::vector<PointLight>& lights = b.lights;
  using nlohmann::json;
  std::vector<uint8_t>& f = *file;
  auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16) | uint32_t(f[at + 3]) << 24; };
  size_t jsonAt = 0, jsonLen = f.size();
  if (binary) {
    if (f.size() < 20 || std::memcmp(f.data(), "glTF", 4) != 0 || u32(16) != 0x4E4F534A) return false;
    jsonAt = 20;
    jsonLen = u32(12);
    if (jsonAt + jsonLen > f.size()) return false;
  }
  json j = json::parse(f.begin() + long(jsonAt), f.begin() + long(jsonAt + jsonLen), nullptr, false);
  if (j.is_discarded() || !j.contains("nodes")) return false;
  json& nodes = j["nodes"];
  std::vector<bool> taken(nodes.size(), false);
  auto find = [&](const std::string& name) -> json* {
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (!taken[i] && nodes[i].value("name", "") == name) {
        taken[i] = true;
        return &nodes[i];
      }
    }
    return nullptr;
  };
  // The engine sees 90 degrees across and 90 down on a 4:3 screen; a
  // viewer's 90 degrees down shows all of that and a little more at the sides.
  j["cameras"] = json::array({{{"type", "perspective"},
                               {"name", "Camera"},
                               {"perspective", {{"yfov", 1.5707963267948966}, {"aspectRatio", 4.0 / 3.0},
                                                {"znear", 1.0}, {"zfar", 25000.0}}}}});
  if (json* cam = find("Camera")) (*cam)["camera"] = 0;
  if (!lights.empty()) {
    json list = json::array();
    for (const PointLight& l : lights) {
      json* node = find(l.node);
      if (!node) continue;
      (*node)["extensions"]["KHR_lights_punctual"]["light"] = list.size();
      list.push_back({{"type", "point"}, {"name", l.node}, {"color", {l.rgb[0], l.rgb[1], l.rgb[2]}},
                      {"intensity", l.intensity}});
    }
    j["extensions"]["KHR_lights_punctual"]["lights"] = list;
    j["extensionsUsed"].push_back("KHR_lights_punctual");
  }
  if (j.contains("materials") && j["materials"].size() == b.unlit.size()) {
    bool any = false;
    for (size_t i = 0; i < b.unlit.size(); ++i) {
      if (!b.unlit[i]) continue;
      j["materials"][i]["extensions"]["KHR_materials_unlit"] = json::object();
      any = true;
    }
    if (any) j["extensionsUsed"].push_back("KHR_materials_unlit");
  }
  std::string text = j.dump();
  if (!binary) {
    f.assign(text.begin(), text.end());
    return true;
  }
  while (text.size() % 4) text += ' ';  // chunks end on 4 bytes, JSON padded with spaces
  std::vector<uint8_t> out(f.begin(), f.begin() + 12);
  auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
  };
  put(uint32_t(text.size()));
  put(0x4E4F534A);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), f.begin() + long(jsonAt + jsonLen), f.end());  // the binary chunk as it was
  const uint32_t total = uint32_t(out.size());
  for (int k = 0; k < 4; ++k) out[8 + size_t(k)] = uint8_t(total >> (8 * k));
  f.swap(out);
  return true;
}

void RemoveTree(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// One line on stderr, after whatever stdout holds; gives the exit code.
int Fail(int code, const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "orbit-export: %s\n", line.c_str());
  return code;
}

// assimp's name of the format the output's extension asks for (null for
// none it writes); ext gets the extension in lower case.
const std::string* FormatOf(const std::string& out, std::string* ext) {
  const std::string given = out.find('.') == std::string::npos ? "" : out.substr(out.find_last_of('.') + 1);
  for (char c : given) *ext += char(std::tolower(static_cast<unsigned char>(c)));
  static const std::map<std::string, std::string> formats = {
      {"glb", "glb2"}, {"gltf", "gltf2"}, {"obj", "obj"}, {"dae", "collada"}};
  auto format = formats.find(*ext);
  return format == formats.end() ? nullptr : &format->second;
}

// The scene's folder and file, and the data set its textures are in, as
// real paths for the virtual PC; 0, or the code of the failure it printed.
int FindScene(const ExportOptions& o) {
  char* real = realpath(o.in.c_str(), nullptr);
  struct stat st;
  if (!real || stat(real, &st) != 0 || !S_ISREG(st.st_mode) || access(real, R_OK) != 0) {
    std::string why = real ? (S_ISREG(st.st_mode) ? std::strerror(errno) : "not a file") : std::strerror(errno);
    std::free(real);
    return Fail(kExitInput, o.in + ": " + why);
  }
  std::string path = real;
  std::free(real);
  g_sceneDir = path.substr(0, path.find_last_of('/'));
  if (g_sceneDir.empty()) g_sceneDir = "/";
  g_sceneFile = path.substr(path.find_last_of('/') + 1);
  // Textures resolve as in the data set: Textures/ beside the scene folder.
  std::string data = o.data;
  if (data.empty()) {
    data = g_sceneDir.substr(0, g_sceneDir.find_last_of('/'));
    if (data.empty()) data = "/";
  }
  char* realData = realpath(data.c_str(), nullptr);
  if (!realData) return Fail(kExitInput, data + ": " + std::strerror(errno));
  g_data = realData;
  std::free(realData);
  return 0;
}

// A file's bytes; none where it cannot be read, which the glTF pass then
// refuses.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
  }
  return bytes;
}

// Every file of the exporter's folder renamed into the output's; the
// folder is taken away either way.
int MoveOut(const std::string& tmp, const std::string& outDir) {
  std::vector<std::string> made;
  if (DIR* d = opendir(tmp.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) made.push_back(e->d_name);
    }
    closedir(d);
  }
  for (const std::string& f : made) {
    chmod((tmp + "/" + f).c_str(), 0644);
    if (std::rename((tmp + "/" + f).c_str(), (outDir + "/" + f).c_str()) != 0) {
      int e = errno;
      RemoveTree(tmp);
      return Fail(kExitWrite, File_WriteError(outDir + "/" + f, e));
    }
  }
  rmdir(tmp.c_str());
  return 0;
}

// The exporter writes into a folder of its own beside the output; each
// finished file is then renamed into place. 0, or the code of the failure
// it printed.
int WriteOut(const ExportOptions& o, const Built& b, const std::string& format, const std::string& ext,
             const std::string& outDir, const std::string& base) {
  std::string tmp = outDir + "/.orbit-export-XXXXXX";
  if (!mkdtemp(tmp.data())) return Fail(kExitWrite, File_WriteError(o.out, errno));
  std::string err;
  for (const auto& [file, bytes] : b.files) {
    if (!Write_Atomic(tmp + "/" + file, bytes, &err)) {
      RemoveTree(tmp);
      return Fail(kExitWrite, err);
    }
  }
  Assimp::Exporter ex;
  if (ex.Export(b.scene.get(), format, tmp + "/" + base) != AI_SUCCESS) {
    std::string why = ex.GetErrorString();
    RemoveTree(tmp);
    return Fail(kExitWrite, "cannot write " + o.out + ": " + why);
  }
  if (ext == "glb" || ext == "gltf") {
    std::string main = tmp + "/" + base;
    std::vector<uint8_t> bytes = ReadAll(main);
    if (!Gltf_AddCameraAndLights(&bytes, ext == "glb", b) || !Write_Atomic(main, bytes, &err)) {
      RemoveTree(tmp);
      return Fail(kExitWrite, o.out + ": " + (err.empty() ? "the exporter's glTF could not be completed" : err));
    }
  }
  return MoveOut(tmp, outDir);
}
}  // namespace

int Export_Run(const ExportOptions& o) {
  std::string lower;
  const std::string* format = FormatOf(o.out, &lower);
  if (!format) return Fail(kExitUsage, o.out + ": unknown extension (.glb, .gltf, .obj or .dae)");
  if (int code = FindScene(o)) return code;

  MachineConfig cfg;
  cfg.headless = true;
  cfg.dataRoot = g_data;
  Machine_Init(cfg);
  g_snap = Snapshot{};
  int code = Machine_RunGuest(Guest);
  if (code == kExitContent) return Fail(kExitContent, o.in + ": its objects over its frame range are more poses than the exporter keeps (5 million)");
  if (code != 0) return Fail(kExitInput, o.in + ": the engine cannot load this scene (its message is above)");

  std::string outDir = o.out.find('/') == std::string::npos ? "." : o.out.substr(0, o.out.find_last_of('/'));
  if (outDir.empty()) outDir = "/";
  std::string base = o.out.substr(o.out.find_last_of('/') + 1);
  std::string stem = base.substr(0, base.find_last_of('.'));
  const bool embed = lower == "glb" || lower == "gltf";
  Built b = Build(g_snap, stem, embed);
  if (int failed = WriteOut(o, b, *format, lower, outDir, base)) return failed;
  size_t tris = 0;
  for (const XNode& n : g_snap.nodes) tris += n.tris.size();
  if (!o.quiet) {
    std::printf("orbit-export: %s: %zu nodes, %zu triangles, %zu materials, %zu textures, %zu frames\n", o.out.c_str(),
                g_snap.nodes.size(), tris, g_snap.mats.size(), g_snap.textures.size(), g_snap.camera.world.size());
  }
  return kExitOk;
}
