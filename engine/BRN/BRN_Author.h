// BRN_Author.h -- building scene images in code: meshes from vertex and
// polygon lists and from simple shapes, materials with projections and
// textures, omni lights with envelopes, a camera, keys with tension,
// continuity and bias, parents and pivots. Write_BRN turns the image into a
// file. Polygons are listed counter-clockwise as seen from their front (the
// loader reverses the file's winding into the engine's).
#pragma once
#include <string>
#include <vector>

#include "engine/BRN/BRN.h"

struct BrnMaterialDesc {
  const char* name = "";
  uint8_t r = 200, g = 200, b = 200;
  bool smooth = true;      // vertex-lit
  bool twoSided = false;
  float transparency = 0;  // above 0: see-through
  const char* projection = "";  // "Planar Image Map", "Cylindrical Image Map", ...
  const char* texture = "";     // file name under Textures//, "" for none
  uint16_t axis = 0;            // 1 x, 2 y, 0 z
  float size[3] = {1, 1, 1};
  float centre[3] = {0, 0, 0};
};

struct BrnKeyDesc {
  float frame = 0;
  float pos[3] = {0, 0, 0};
  float hpb[3] = {0, 0, 0};  // heading, pitch, bank in degrees
  float scale[3] = {1, 1, 1};
  float tension = 0, continuity = 0, bias = 0;
  bool linear = false;
};

BrnScene* Brn_NewScene(uint32_t firstFrame, uint32_t lastFrame, bool names = true);
BrnObj* Brn_AddMesh(BrnScene* s, const char* name);
uint16_t Brn_AddMaterial(BrnObj* o, const BrnMaterialDesc& m);
uint32_t Brn_AddVertex(BrnObj* o, float x, float y, float z);
void Brn_AddPolygon(BrnObj* o, const std::vector<uint16_t>& corners, uint16_t material);
void Brn_AddKey(BrnObj* o, const BrnKeyDesc& k);
void Brn_SetParent(BrnObj* o, uint32_t position);  // 1-based: meshes in order, then omni lights
void Brn_SetPivot(BrnObj* o, float x, float y, float z);
void Brn_SetLoop(BrnObj* o, bool loop);
void Brn_SetFollowPath(BrnObj* o, bool follow);

// Shapes, added to a mesh with the given material.
void Brn_Box(BrnObj* o, float cx, float cy, float cz, float sx, float sy, float sz, uint16_t mat);
void Brn_Cylinder(BrnObj* o, float cx, float cy, float cz, float radius, float height, int segments, uint16_t mat,
                  bool caps = true);
// A flat grid in the x-z plane facing up, nx by nz cells.
void Brn_Grid(BrnObj* o, float cx, float cy, float cz, float width, float depth, int nx, int nz, uint16_t mat);
// Text as a relief: every set pixel of the bitmap rows ('#') a box of
// `pixel` units, `depth` deep, the text centred on (cx, cy, cz) facing -z.
void Brn_ExtrudedText(BrnObj* o, const std::vector<std::string>& rows, float cx, float cy, float cz, float pixel,
                      float depth, uint16_t mat);

BrnLgt* Brn_AddOmni(BrnScene* s, const char* name, uint8_t r, uint8_t g, uint8_t b);
void Brn_AddLightKey(BrnLgt* l, const BrnKeyDesc& k);
void Brn_SetLightParent(BrnLgt* l, uint32_t position);
// Envelope keys: intensity (always present) and range (added on first use).
void Brn_AddIntensity(BrnLgt* l, float frame, float value, float tension = 0, float continuity = 0, float bias = 0);
void Brn_AddRange(BrnLgt* l, float frame, float value, float tension = 0, float continuity = 0, float bias = 0);

// The scene's camera: target = 1-based mesh position, 0 for none (its keys'
// heading, pitch and bank then turn it).
BrnCamera* Brn_SetCamera(BrnScene* s, uint32_t target);
void Brn_AddCameraKey(BrnCamera* c, const BrnKeyDesc& k);
