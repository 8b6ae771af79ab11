// The soundtrack as two players see it: length, loudness, headroom, the loop.
#include <gtest/gtest.h>

#include <xmp.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "content/song_levels.h"
#include "content/soundtrack.h"
#include "content/xm_writer.h"
#include "platform/sound_host.h"
#include "tests/guest.h"
#include "tests/run_tool.h"

// The generators measure the song at the rate the machine's player renders
// it, without the machine: the two numbers are one.
static_assert(Song_Rate == Sound_Rate);

namespace {
struct Window {
  double rms;
  int peak;
};

// Per-second loudness of the first `seconds` seconds, looping as the demo does.
std::vector<Window> Render(const std::vector<uint8_t>& xm, int seconds, int* durationMs) {
  xmp_context c = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(c, xm.data(), long(xm.size())), 0);
  xmp_module_info mi;
  xmp_get_module_info(c, &mi);
  *durationMs = mi.seq_data[0].duration;
  xmp_start_player(c, Song_Rate, 0);
  xmp_set_player(c, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  std::vector<int16_t> buf(size_t(Song_Rate) * 2);
  std::vector<Window> out;
  for (int s = 0; s < seconds; ++s) {
    EXPECT_EQ(xmp_play_buffer(c, buf.data(), int(buf.size() * 2), 0), 0) << "stopped at " << s;
    double sum = 0;
    int peak = 0;
    for (int16_t v : buf) {
      sum += double(v) * v;
      peak = std::max(peak, std::abs(int(v)));
    }
    out.push_back({std::sqrt(sum / double(buf.size())), peak});
  }
  xmp_end_player(c);
  xmp_release_module(c);
  xmp_free_context(c);
  return out;
}
}  // namespace

TEST(Soundtrack, LengthLoudnessAndLoop) {
  std::vector<uint8_t> xm = Xm_Write(Compose_Ember());
  int duration = 0;
  std::vector<Window> w = Render(xm, 172, &duration);
  EXPECT_NEAR(duration, 165000, 1000);
  int peak = 0;
  for (const Window& x : w) peak = std::max(peak, x.peak);
  EXPECT_LT(peak, 30000) << "no headroom";
  // Every stretch of the show has music, the intro starting soft...
  EXPECT_LT(w[0].rms, 1500);
  for (size_t s = 2; s < w.size(); ++s) EXPECT_GT(w[s].rms, 800) << "second " << s;
  // ...the city louder than the opening, and the loop at 165 s back to the soft start.
  EXPECT_GT(w[60].rms, 3 * w[0].rms);
  EXPECT_LT(w[165].rms, w[160].rms);

  // openmpt123 plays the same file to the same length.
  std::string path = "/tmp/orbit-ember-test.xm";
  WriteBytes(path, xm);
  ToolResult info = RunTool("openmpt123 --info '" + path + "' 2>&1");
  size_t at = info.out.find("Duration...: ");
  ASSERT_NE(at, std::string::npos) << info.out;
  int mm = 0;
  double ss = 0;
  ASSERT_EQ(std::sscanf(info.out.c_str() + at + 13, "%d:%lf", &mm, &ss), 2);
  EXPECT_NEAR(mm * 60 + ss, duration / 1000.0, 1.0);
}

TEST(Soundtrack, TimelineMomentsFallOnBeats) {
  XmModule m = Compose_Ember();
  // A row is speed * 2.5 / BPM seconds; four rows make a beat.
  double row = m.speed * 2.5 / m.bpm;
  EXPECT_DOUBLE_EQ(row, 1.0 / Ember_RowsPerSecond);
  std::vector<double> moments;
  for (const EmberCue& c : Ember_Cues) moments.push_back(c.time);
  for (const EmberSection& s : Ember_Sections) moments.push_back(s.to);
  for (double t : moments) {
    double beats = t / (4 * row);
    EXPECT_DOUBLE_EQ(beats, std::round(beats)) << t;
  }
  int rows = 0;
  for (const XmPattern& p : m.patterns) rows += p.rows;
  EXPECT_EQ(rows, Ember_Rows);
  // Thunder sounds exactly at the six lightning strikes.
  std::vector<int> thunder;
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    for (int r = 0; r < m.patterns[p].rows; ++r) {
      for (int c = 0; c < m.channels; ++c) {
        if (m.patterns[p].cells[size_t(r * m.channels + c)].instrument == Ember_ThunderInstrument) {
          thunder.push_back(int(p) * 64 + r);
        }
      }
    }
  }
  std::vector<int> want;
  for (int32_t t : Show::StrikeAt) want.push_back(Ember_Row(Show::SongTick(Show::FountainStart, t)));
  EXPECT_EQ(thunder, want);
}

namespace {
const SongPcm& Ember() {
  static const SongPcm pcm = Song_Render(Xm_Write(Compose_Ember()), Ember_Rows / double(Ember_RowsPerSecond));
  return pcm;
}
}  // namespace

// The music on the picture's moments: a hit where each credit changes,
// thunder that lands, sections far enough apart, and headroom.
TEST(Soundtrack, CuesLandOnThePicture) {
  const SongPcm& pcm = Ember();
  ASSERT_GT(pcm.Frames(), size_t(160 * Song_Rate));
  // The credit changes stand out from the beat around them (an ordinary
  // beat rises 1-3 dB).
  for (double t : {Show::Seconds(Show::CreditGfx), Show::Seconds(Show::CreditSfx)}) {
    SongOnset o = Song_OnsetNear(pcm, t);
    EXPECT_NEAR(o.time, t, 0.05) << t;
    EXPECT_GE(o.rise, 4.5) << t;
  }
  int strikes = 0;
  for (const EmberCue& c : Ember_Cues) {
    if (!c.thunder) continue;
    ++strikes;
    SongOnset o = Song_OnsetNear(pcm, c.time);
    EXPECT_NEAR(o.time, c.time, 0.15) << c.name;
    EXPECT_GE(o.rise, 6.0) << c.name;
  }
  EXPECT_EQ(strikes, Show::Strikes);
  // The logo's hold is the quiet room before the city.
  auto section = [](const std::string& name) {
    for (const EmberSection& s : Ember_Sections) {
      if (name == s.name) return s;
    }
    ADD_FAILURE() << "no section " << name;
    return EmberSection{"", 0, 0};
  };
  const EmberSection hold = section("logo hold"), city = section("city");
  EXPECT_LE(Song_RmsDb(pcm, hold.from, hold.to), Song_RmsDb(pcm, city.from, city.to) - 6.0);
  EXPECT_LE(Song_PeakDb(pcm, 0, Show::Seconds(Show::ShowEnd)), -0.5);
}

// Under each strike the bed gives way: without the hit's own notes (thunder,
// kick, crash) the half second after a strike is at least 6 dB under the
// second before it.
TEST(Soundtrack, BedDucksUnderTheThunder) {
  XmModule m = Compose_Ember();
  std::vector<int> strikeRows;
  for (const EmberCue& c : Ember_Cues) {
    if (c.thunder) strikeRows.push_back(int(c.time * Ember_RowsPerSecond + 0.5));
  }
  for (int row : strikeRows) {
    XmPattern& p = m.patterns[size_t(row / 64)];
    for (int ch = 0; ch < m.channels; ++ch) {
      XmCell& x = p.cells[size_t((row % 64) * m.channels + ch)];
      if (x.instrument == Ember_ThunderInstrument || x.instrument == Ember_KickInstrument ||
          x.instrument == Ember_CrashInstrument) {
        x = XmCell{};
      }
    }
  }
  SongPcm bed = Song_Render(Xm_Write(m), 122);
  for (const EmberCue& c : Ember_Cues) {
    if (!c.thunder) continue;
    // The player runs a little ahead of the clock: measure from the onset
    // the full song shows.
    double t = Song_OnsetNear(Ember(), c.time).time;
    EXPECT_LE(Song_RmsDb(bed, t, t + 0.5), Song_RmsDb(bed, t - 1.0, t) - 6.0) << c.name;
  }
}
