// capture_outputs.cpp -- the capture's files.
#include "tools/capture_outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/sound_host.h"
#include "tools/capture_progress.h"
#include "tools/file_out.h"
#include "tools/picture_fit.h"
#include "tools/png_io.h"
#include "tools/wav_out.h"

namespace {
// The demo's own mode; a video is this picture enlarged (other pictures,
// such as the text screens, are fitted into it).
constexpr int kDemoWidth = 320, kDemoHeight = 240;
}  // namespace

// Finish sets video_ to null, so this closes a video only when Finish never ran, for example after
// an early return.
CaptureOutputs::~CaptureOutputs() {
  if (video_) Video_Close(video_, nullptr);
}

// Only the first failure is printed. A stop value of -1 marks a write failure rather than a
// signal, so the run ends at its next wait.
void CaptureOutputs::Fail(const std::string& why) {
  if (!failed_) {
    Progress_Break();
    std::fprintf(stderr, "orbit-capture: %s\n", why.c_str());
  }
  failed_ = true;
  if (stop_) *stop_ = -1;  // nothing more can be written: end the run
}

// While a video is open, progress counts its frames; otherwise it counts the PNG frames.
long CaptureOutputs::Written() const { return video_ ? Video_Frames(video_) : framesWritten_; }

// Every output is checked before the run starts. Without --pad, the video is 320*scale by
// 240*scale. With --scale 3 and --pad 640x480, the 960x720 picture does not fit and the run is
// refused.
bool CaptureOutputs::Prepare(std::string* why) {
  HeadlessRun& run = o_.run;
  if (!run.shots.empty() || run.framesTo >= 0) {
    if (!File_CheckWritableDir(o_.outDir, why, true)) return false;
  }
  if (!o_.wav.empty() && !File_CheckWritableFileDir(o_.wav, why)) return false;
  if (o_.video.path.empty()) return true;
  if (run.until >= 0 && run.until <= o_.from) {
    *why = "--until " + std::to_string(run.until) + " is not after --from " + std::to_string(o_.from);
    return false;
  }
  VideoOptions& v = o_.video;
  v.width = o_.padW > 0 ? o_.padW : kDemoWidth * o_.scale;
  v.height = o_.padH > 0 ? o_.padH : kDemoHeight * o_.scale;
  if (kDemoWidth * o_.scale > v.width || kDemoHeight * o_.scale > v.height) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "the %dx%d picture (%dx%d at --scale %d) does not fit in --pad %dx%d",
                  kDemoWidth * o_.scale, kDemoHeight * o_.scale, kDemoWidth, kDemoHeight, o_.scale, o_.padW,
                  o_.padH);
    *why = buf;
    return false;
  }
  if (!File_CheckWritableFileDir(v.path, why)) return false;
  v.fps = run.fps;
  v.audioRate = Sound_Rate;
  video_ = Video_Open(v, why);
  return video_ != nullptr;
}

// The returned reference is either the picture's own pixels or scratch_, which the next call
// overwrites. Callers use it under lock_ before any later call.
const std::vector<uint32_t>& CaptureOutputs::Fit(const DisplayPicture& pic, int* w, int* h) {
  // Every picture written goes through the same enlargement.
  if (o_.scale <= 1 && o_.padW <= 0) {
    *w = pic.width;
    *h = pic.height;
    return pic.pixels;
  }
  Picture_Fit(pic.width, pic.height, pic.pixels, o_.scale, o_.padW, o_.padH, w, h, &scratch_);
  return scratch_;
}

// The sound of the video: sample 0 is the machine's sound at --from. The
// headless machine renders it as time passes, so each frame takes what has
// been rendered up to its slot's end; the rest comes after the run.
uint64_t CaptureOutputs::SoundOfSlots(long slots) const {
  // Rounded from the total slot count rather than summed per slot, so the sound never drifts from
  // the video. At 48000 Hz and 50 fps, 3 slots give 2880 sample frames.
  return uint64_t(std::llround(double(slots) * Sound_Rate / o_.run.fps));
}

// Sound_Captured holds interleaved stereo, so one frame is two samples. Only the part not yet fed
// is added, counted from soundStart_. With padSilence, a shortfall up to upTo is filled with
// zeros, so the track matches the pictures.
bool CaptureOutputs::FeedSound(uint64_t upTo, bool padSilence) {
  const std::vector<int16_t>& made = Sound_Captured();
  size_t have = made.size() / 2 > soundStart_ ? made.size() / 2 - soundStart_ : 0;
  uint64_t fed = Video_AudioFrames(video_);
  uint64_t take = std::min<uint64_t>(upTo, have);
  bool ok = true;
  if (take > fed) ok = Video_AddAudio(video_, made.data() + (soundStart_ + fed) * 2, size_t(take - fed));
  fed = Video_AudioFrames(video_);
  if (padSilence && ok && upTo > fed) {
    std::vector<int16_t> silence(size_t(upTo - fed) * 2, 0);
    ok = Video_AddAudio(video_, silence.data(), size_t(upTo - fed));
  }
  return ok;
}

// Each callback takes lock_, the lock that capture.cpp also hands to its stop watchdog, so a write
// never overlaps another write or a finish from outside.
void CaptureOutputs::Attach(HeadlessRun& run, volatile std::sig_atomic_t* stop) {
  stop_ = stop;
  if (run.framesTo >= 0) {
    run.onFrame = [this](long index, const DisplayPicture& pic) {
      std::lock_guard<std::mutex> lk(lock_);
      if (failed_) return;
      char name[32];
      // Six digits, for example frame-000042.png.
      std::snprintf(name, sizeof name, "/frame-%06ld.png", index);
      int w, h;
      const std::vector<uint32_t>& px = Fit(pic, &w, &h);
      std::string why;
      if (!Png_WriteRGB(o_.outDir + name, w, h, px, &why)) return Fail(why);
      Progress_Update(Clock_Now(), ++framesWritten_);
    };
  }
  run.onShot = [this](const HeadlessShot& s, const DisplayPicture& pic) {
    std::lock_guard<std::mutex> lk(lock_);
    if (failed_) return;
    int w, h;
    const std::vector<uint32_t>& px = Fit(pic, &w, &h);
    std::string why;
    if (!Png_WriteRGB(o_.outDir + "/shot-" + s.label + ".png", w, h, px, &why)) Fail(why);
  };
  if (video_) {
    // Sample frame 0 of the video is this far into the captured sound: --from 2.5 gives 120000 at
    // 48000 Hz.
    soundStart_ = size_t(std::llround(o_.from * Sound_Rate));
    run.videoFrom = o_.from;
    run.videoTo = run.until;
    run.onSlot = [this](long slot, const DisplayPicture& pic) {
      std::lock_guard<std::mutex> lk(lock_);
      if (failed_) return;
      // The unfitted picture and the scale are passed on, and Video_AddPicture does its own
      // enlargement.
      if (!Video_AddPicture(video_, pic.width, pic.height, pic.pixels, o_.scale) ||
          !FeedSound(SoundOfSlots(slot + 1), false)) {
        // The video is given up: Finish removes it.
        return Fail(Video_Error(video_));
      }
      Progress_Update(Clock_Now(), Video_Frames(video_));
    };
  }
}

bool CaptureOutputs::Finish(double endTime) {
  if (video_) {
    // The sound is padded to the length of the frames written. A video that failed earlier is
    // discarded, not closed. The watchdog passes -1 as endTime.
    long frames = Video_Frames(video_);
    bool ok = !failed_ && FeedSound(SoundOfSlots(frames), true);
    std::string why;
    if (failed_) {
      Video_Discard(video_);
    } else if (!Video_Close(video_, &why) || !ok) {
      Fail(why.empty() ? "cannot write " + o_.video.path : why);
    } else if (frames == 0) {
      Progress_Break();
      std::fprintf(stderr, "orbit-capture: the run ended before --from %g: the video has no frame\n", o_.from);
    }
    video_ = nullptr;
    Progress_Update(endTime, frames, true);
  } else if (o_.run.framesTo >= 0) {
    Progress_Update(endTime, framesWritten_, true);
  }
  // The WAV is written from the whole captured sound, and only if nothing has failed before.
  if (!o_.wav.empty() && !failed_) {
    std::string why;
    if (!Wav_Write(o_.wav, Sound_Captured(), Sound_Rate, &why)) Fail(why);
  }
  return !failed_;
}
