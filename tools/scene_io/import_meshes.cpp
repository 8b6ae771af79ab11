// import_meshes.cpp -- the importer's geometry: a node's meshes as one
// object's vertices and faces (split where 16-bit indices end), their
// materials with the texture each names, read only from inside the model's
// folder, and the projection fitted to its coordinates or its colours baked.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "tools/scene_io/import_internal.h"
#include "tools/scene_io/texture_io.h"

namespace scene_import {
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

namespace {
// An embedded texture: a compressed file's bytes, or the texels themselves.
void EmbeddedTexture(const aiTexture* e, Rgba* full, std::vector<uint8_t>* bytes) {
  if (e->mHeight == 0) {
    bytes->assign(reinterpret_cast<const uint8_t*>(e->pcData), reinterpret_cast<const uint8_t*>(e->pcData) + e->mWidth);
    return;
  }
  full->w = int(e->mWidth);
  full->h = int(e->mHeight);
  for (size_t i = 0; i < size_t(e->mWidth) * e->mHeight; ++i) {
    const aiTexel& x = e->pcData[i];
    full->px.insert(full->px.end(), {x.r, x.g, x.b, x.a});
  }
}
}  // namespace

// A name from the file may only lead to a file inside the model's folder:
// one that climbs out of it or starts at the root is looked for by its last
// part, beside the model. Gives the path under the model's folder.
std::string Importer::InsideModel(const std::string& p) const {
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
  return rel;
}

// A texture file's bytes, once its real path (a link followed, or a name
// differing in case) is known to stay inside the model's folder.
std::vector<uint8_t> Importer::ReadModelFile(std::string full, const std::string& what) const {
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
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.insert(bytes.end(), buf, buf + got);
    if (bytes.size() > (size_t(1) << 30)) break;
  }
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) Fail(kExitTexture, what + ": read error");
  return bytes;
}

// Texture names go into a folder of their own: plain characters only.
std::string Importer::TextureFileName(const std::string& base) {
  std::string stem = base.substr(0, base.find_last_of('.'));
  for (char& c : stem) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  }
  if (stem.empty()) stem = "texture";
  return textureNames_.Take(stem.substr(0, 60), "texture") + ".jpg";
}

// The material's base-colour (or diffuse) texture, read and converted once
// for all the materials that name it.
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
    EmbeddedTexture(e, &t.full, &bytes);
  } else {
    const std::string rel = InsideModel(p);
    const std::string full = modelDir_ + "/" + rel;
    what = "texture " + full;
    bytes = ReadModelFile(full, what);
    base = rel.substr(rel.find_last_of('/') + 1);
  }
  if (t.full.px.empty()) {
    std::string why;
    if (!Image_Decode(bytes.data(), bytes.size(), &t.full, &why)) Fail(kExitTexture, what + ": " + why);
  }
  t.jpeg = Jpeg_Encode(Image_Resize(t.full, 256, 256));
  t.file = TextureFileName(base);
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

// A material as the file describes it, before any texture; name keeps the
// characters d.name points to.
BrnMaterialDesc Importer::MaterialDesc(const aiMaterial* am, std::string* name, bool* unlit) const {
  BrnMaterialDesc d;
  aiString mname;
  am->Get(AI_MATKEY_NAME, mname);
  *name = EngineName(mname).substr(0, kMaxName);
  d.name = name->c_str();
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
  *unlit = shading == aiShadingMode_Unlit || shading == aiShadingMode_NoShading;
  d.smooth = true;
  return d;
}

namespace {
// The faces as the projection fit takes them; haveUv tells whether any
// corner has texture coordinates at all.
std::vector<FitFace> FitFaces(const Geometry& g, const std::vector<uint32_t>& tris, bool* haveUv) {
  std::vector<FitFace> faces;
  for (uint32_t t : tris) {
    const Geometry::Tri& tri = g.tris[t];
    FitFace f;
    for (int k = 0; k < 3; ++k) {
      std::memcpy(f.c[k].pos, g.verts[tri.v[k]].data(), sizeof f.c[k].pos);
      f.c[k].u = tri.uv[k][0];
      f.c[k].v = tri.uv[k][1];
      if (tri.uv[k][0] != 0 || tri.uv[k][1] != 0) *haveUv = true;
    }
    faces.push_back(f);
  }
  return faces;
}
}  // namespace

// The best fit and its error in texels, for the user to judge the mapping by.
void Importer::SayFit(const std::string& label, const ProjectionFit& best) const {
  static const char* axisName[] = {"z", "x", "y", "x+y"};
  const bool cubic = std::strcmp(best.projection, "Cubic Image Map") == 0;
  char line[512];
  std::snprintf(line, sizeof line, "fit %s: %s%s%s, size %.4g %.4g %.4g, centre %.4g %.4g %.4g: %.2f texels (worst face %.1f)",
                label.c_str(), best.projection, cubic ? "" : ", axis ", cubic ? "" : axisName[best.flags & 3],
                double(best.size[0]), double(best.size[1]),
                double(best.size[2]), double(best.centre[0]), double(best.centre[1]), double(best.centre[2]),
                best.error, best.worst);
  Say(line);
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
    std::string name;
    bool unlit = false;
    BrnMaterialDesc d = MaterialDesc(am, &name, &unlit);
    Texture* tex = TextureOf(am);
    bool haveUv = false;
    std::vector<FitFace> faces = FitFaces(g, byGroup[gi], &haveUv);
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
    SayFit(label, best);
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
}  // namespace scene_import
