// data_set.cpp -- the demo's whole data set, laid out as the program opens
// it: the assembly list of every generator. Every generator is
// deterministic: the same bytes on every build.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "content/data_set.h"

#include "content/arj_writer.h"
#include "content/art.h"
#include "content/font_art.h"
#include "content/scenes.h"
#include "content/soundtrack.h"

namespace {
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "orbit-content: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "orbit-content: cannot write %s\n", path.c_str());
  return ok;
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}
}  // namespace

bool Content_WriteDataSet(const std::string& out) {
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  for (const char* sub : {"/Fonts", "/Textures", "/Scenes", "/Music"}) mkdir((out + sub).c_str(), 0755);

  bool ok = true;
  size_t n;
  const GlyphArt* art = FontArt(&n);
  ok &= WriteFile(out + "/Fonts/Standard.AFT", Build_AFT(art, n, 8, 10));
  // The mode menu's first-run choice: the 32-bit format (seventh of the
  // formats the card offers) at 320 x 240 (its second resolution).
  ok &= WriteText(out + "/VMS.CFG", "6\n1\n");
  // The intro's pictures and the vortex.
  // The credits' handles are invented; the lettering is kept sharp, so the
  // lettered pictures are stored at a higher quality.
  ok &= Write_JPEG(out + "/Textures/SC13.JPG", Art_FloorTexture());
  ok &= Write_JPEG(out + "/Textures/Code.JPG", Art_Credit("CODE", "RIVETFOX", 0xFFE070, 0xFF5A10), 96);
  ok &= Write_JPEG(out + "/Textures/Gfx.JPG", Art_Credit("GFX", "INKHERON", 0x80FFF0, 0x2060FF), 96);
  ok &= Write_JPEG(out + "/Textures/Sfx.JPG", Art_Credit("SFX", "BASSKELP", 0xFF90F0, 0x8020FF), 96);
  ok &= Write_JPEG(out + "/Textures/Logo.JPG", Art_Logo(), 96);
  ok &= Write_JPEG(out + "/Textures/Vortex.JPG", Art_Vortex());
  // The scenes with their textures.
  ok &= Write_CityScene(out);
  ok &= Write_FountainScene(out);
  ok &= Write_GreetsScene(out);
  ok &= Write_CrashScene(out);
  // The soundtrack, packed with our own method-4 encoder.
  std::vector<uint8_t> xm = Xm_Write(Compose_Ember());
  ok &= WriteFile(out + "/Music/Music.ARJ", Arj_Pack("MUSIC.ARJ", {ArjMember{"Ember.XM", xm, false}}, 4));
  return ok;
}
