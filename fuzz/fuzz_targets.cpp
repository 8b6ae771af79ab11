// fuzz_targets.cpp -- one entry per file reader: the input becomes the file
// the reader opens, the reader runs as the program would run it, and what it
// made is freed again so millions of iterations fit in memory.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/CAMERAS/CAMERAS.h"
#include "engine/Fillers/Fillers.h"
#include "engine/Frustrum/Frustrum.h"
#include "engine/ImgCode/ImgCode.h"
#include "engine/MISC/PREPROC.h"
#include "engine/Math/Math.h"
#include "engine/Render/Render.h"
#include "engine/UNARJ/UNARJ.h"
#include "engine/VESA/VESA.h"
#include "fuzz/fuzz_common.h"
#include "tools/scene_io/projection_fit.h"

namespace {
// ---- scene file: read and convert
void LoadScene(void* arg) { LoadBRN(static_cast<Scene*>(arg), "Scenes\\F.BRN"); }

int RunBrn(const uint8_t* data, size_t size) {
  Fuzz_WriteFile("Scenes/F.BRN", data, size);
  Scene sc{};
  MatLib = nullptr;
  int code = Fuzz_Guest(LoadScene, &sc);
  Fuzz_FreeScene(&sc);
  return code;
}

// ---- archive: the member "DATA.BIN", whatever method its header names
void LoadMember(void* arg) { *static_cast<uint8_t**>(arg) = LoadARJ("F.ARJ", "DATA.BIN"); }

int RunArj(const uint8_t* data, size_t size) {
  Fuzz_WriteFile("F.ARJ", data, size);
  uint8_t* block = nullptr;
  int code = Fuzz_Guest(LoadMember, &block);
  std::free(block);
  return code;
}

// ---- textures: detection, loading, and the conversions a scene applies
void LoadTex(void* arg) {
  Texture* t = static_cast<Texture*>(arg);
  Identify_Texture(t);
  if (Load_Texture(t)) {
    BPPConvert_Texture(t, 16);
  }
}

int RunTexture(const uint8_t* data, size_t size) {
  Fuzz_WriteFile("Textures/F.IMG", data, size);
  char name[] = "Textures\\F.IMG";
  Texture t{};
  t.FileName = name;
  int code = Fuzz_Guest(LoadTex, &t);
  std::free(t.Data);
  std::free(t.Pal);
  return code;
}

// ---- font
void LoadFont(void* arg) { *static_cast<Font**>(arg) = LoadAFT("F.AFT"); }

int RunFont(const uint8_t* data, size_t size) {
  Fuzz_WriteFile("F.AFT", data, size);
  Font* f = nullptr;
  int code = Fuzz_Guest(LoadFont, &f);
  if (f) {
    std::free(f->Glyphs);
    std::free(f->Widths);
    std::free(f);
  }
  return code;
}

// ---- the mode menu's remembered positions
void ReadConfig(void*) {
  int32_t fmt = -1, res = -1;
  Read_VMS_Config(&fmt, &res);
}

int RunVmsCfg(const uint8_t* data, size_t size) {
  Fuzz_WriteFile("VMS.CFG", data, size);
  return Fuzz_Guest(ReadConfig, nullptr);
}

// ---- a scene file to a frame: load, prepare, animate, transform, light,
// sort and draw into a page with guard bytes on both sides.
constexpr size_t Guard = 4096;
struct FrameJob {
  Scene sc;
  float frame;
};
std::vector<uint8_t>* g_page = nullptr;

void DrawScene(void* arg) {
  FrameJob* job = static_cast<FrameJob*>(arg);
  Scene* sc = &job->sc;
  LoadBRN(sc, "Scenes\\F.BRN");
  Preprocess_Scene(sc);
  sc->FarZ = 25000.0f;
  // The factors of the scene viewer: lit surfaces, flares of a sensible size.
  Ambient_Factor = 40.0f;
  Diffusive_Factor = 1500.0f;
  ImageSize = 50.0f;
  CurScene = sc;
  Alloc_DrawLists(sc);
  View = sc->Cameras;
  Frust_SetFar(sc->FarZ);
  CurFrame = job->frame;
  Animate_Objects(sc);
  Transform_Objects(sc);
  Lighting(sc);
  if (CAll) {
    Radix_SortingASM(FList, SList, CAll);
    Render();
  }
}

void StartScreen() {
  static bool started = false;
  if (started) return;
  started = true;
  Fuzz_DataDir();
  Init_Identities();
  Initialize_VESA();
  Set_Screen(320, 240, 32, 0, 0.0f);
  VESA_Surface2Global(Screen);
  g_page = new std::vector<uint8_t>(size_t(PageSize) + 2 * Guard);
}

int RunFrame(const uint8_t* data, size_t size) {
  StartScreen();
  // The first four bytes choose the frame to show; the rest is the file.
  FrameJob job{};
  if (size >= 4) {
    uint32_t u = uint32_t(data[0] | data[1] << 8 | data[2] << 16) | uint32_t(data[3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    job.frame = f;
    data += 4;
    size -= 4;
  }
  Fuzz_WriteFile("Scenes/F.BRN", data, size);
  std::vector<uint8_t>& page = *g_page;
  std::memset(page.data(), 0xA5, page.size());
  std::memset(page.data() + Guard, 0, size_t(PageSize));
  uint8_t* const screenPage = VPage;
  VPage = page.data() + Guard;
  MatLib = nullptr;
  int code = Fuzz_Guest(DrawScene, &job);
  VPage = screenPage;
  static const std::vector<uint8_t> untouched(Guard, 0xA5);
  if (std::memcmp(page.data(), untouched.data(), Guard) != 0 ||
      std::memcmp(page.data() + Guard + size_t(PageSize), untouched.data(), Guard) != 0) {
    std::fprintf(stderr, "frame: a filler wrote outside the page\n");
    std::abort();
  }
  // ORBIT_FUZZ_FRAME_PPM=file: the drawn page as a picture, to see what an
  // input (a finding, a seed) makes of the frame.
  if (const char* ppm = std::getenv("ORBIT_FUZZ_FRAME_PPM")) {
    if (FILE* f = std::fopen(ppm, "wb")) {
      std::fprintf(f, "P6\n320 240\n255\n");
      const uint8_t* px = page.data() + Guard;
      for (int32_t i = 0; i < 320 * 240 && i * 4 < PageSize; ++i) {
        const uint8_t rgb[3] = {px[i * 4 + 2], px[i * 4 + 1], px[i * 4]};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
  }
  Free_DrawLists();
  CurScene = nullptr;
  View = nullptr;
  Fuzz_FreeScene(&job.sc);
  return code;
}

// ---- the importer's projection fit: corners as a model file may give them
// (any float, infinities and not-numbers included), 60 bytes a face.
int RunFit(const uint8_t* data, size_t size) {
  std::vector<FitFace> faces(size / sizeof(FitFace));
  if (!faces.empty()) std::memcpy(faces.data(), data, faces.size() * sizeof(FitFace));
  std::vector<ProjectionFit> fits = Fit_Projections(faces);
  for (size_t i = 1; i < fits.size(); ++i) {
    if (!(fits[i].error >= fits[0].error)) {
      std::fprintf(stderr, "fit: the best fit is not first\n");
      std::abort();
    }
  }
  return 0;
}

const FuzzTarget g_targets[] = {
    {"brn", RunBrn},     {"arj", RunArj},        {"texture", RunTexture},
    {"aft", RunFont},    {"vmscfg", RunVmsCfg}, {"frame", RunFrame},
    {"fit", RunFit},
};
}  // namespace

const FuzzTarget* Fuzz_Targets(size_t* count) {
  *count = sizeof g_targets / sizeof g_targets[0];
  return g_targets;
}
