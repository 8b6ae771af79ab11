// scene_io.h -- the one place that maps between assimp's scenes and ours:
// orbit-import builds a scene image through the authoring API from any file
// assimp reads, orbit-export turns a loaded scene into an aiScene for
// assimp's exporters. The engine never sees assimp; only the tools link it.
//
// Axes: assimp hands every format over right-handed with y up; the engine's
// world is left-handed with y up (camera space looks along +z). One mirror
// of z maps each onto the other, and because the camera is mirrored with the
// scene the picture, and so every polygon's winding on the screen, stays.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Exit codes of both programs (their usage texts and the README list them).
enum SceneIoExit : int {
  kExitOk = 0,
  kExitUsage = 2,
  kExitInput = 3,     // the input cannot be read or is not a scene the tool reads
  kExitContent = 4,   // read, but nothing to convert (no mesh) or over the file format's limits
  kExitTexture = 5,   // a texture cannot be read, converted or written
  kExitWrite = 74,    // an output file cannot be written (every tool's code for it, sysexits' EX_IOERR)
};

struct ImportOptions {
  std::string in, out;
  std::string textures;  // "" = Textures/ beside out
  float scale = 1;
  float fps = 0;  // 0 = the file's own key rate, else 30
  std::string camera;
  bool haveFrames = false;
  int firstFrame = 0, lastFrame = 0;
  bool bake = false;
  bool quiet = false;
};

struct ExportOptions {
  std::string in, out;
  std::string data;  // "" = the scene folder's parent, as in the data set
  bool quiet = false;
};

// Each prints its progress and warnings on standard output, an error as one
// line on standard error, and returns one of the exit codes above.
int Import_Run(const ImportOptions& o);
int Export_Run(const ExportOptions& o);

// ---- shared pieces

// A 3 x 4 affine matrix, rows: world = m[.][0..2] . p + m[.][3].
using Affine = std::array<std::array<double, 4>, 3>;
Affine Affine_Identity();
Affine Affine_Mul(const Affine& a, const Affine& b);
Affine Affine_Inverse(const Affine& a);
// The z mirror between the two spaces, in both directions.
Affine Affine_Mirror(const Affine& a);

// An engine key as the converter reads it: rows of Euler_Angles(-pitch,
// -heading, -bank), each scaled by its scale factor, then the position.
struct KeyPose {
  double pos[3], hpb[3], scale[3];
};
// The key nearest to `m` whose angles lie closest to `near` (so a track of
// keys does not jump a full turn between two frames). `residual` gets the
// largest difference left between m and the key's matrix (shear, which a key
// cannot hold).
KeyPose Key_FromAffine(const Affine& m, const double* nearHpb, double* residual);
Affine Affine_FromKey(const KeyPose& k);
// A camera key's angles (heading, pitch, bank in degrees) from the rows of a
// camera orientation: right, up, forward in the engine's world.
void Camera_AnglesFromRows(const double right[3], const double up[3], const double fwd[3], const double* nearHpb,
                           double hpb[3]);

// Writes `bytes` to a temporary file beside `path`, then renames it there.
// On failure nothing is left and `error` holds "cannot write PATH: REASON".
bool Write_Atomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
