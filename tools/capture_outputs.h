// capture_outputs.h -- everything orbit-capture writes: shots, frames, the
// video with its sound, and the WAV. Each is checked before the run; every
// file is written under a temporary name and appears only when complete; the
// first write that fails stops the run.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tools/capture_options.h"

class CaptureOutputs {
 public:
  explicit CaptureOutputs(CaptureOptions& o) : o_(o) {}
  ~CaptureOutputs();
  // Makes the folders, opens the video, and makes sure every output can be
  // written; false with a one-line reason.
  bool Prepare(std::string* why);
  // Hands the run its picture callbacks; `stop` is raised when a write fails.
  void Attach(HeadlessRun& run, volatile std::sig_atomic_t* stop);
  // After the run: the video's last sound and trailer, the WAV. False when
  // any output failed; the reason has been printed.
  bool Finish(double endTime);
  bool Failed() const { return failed_; }
  long Written() const;  // pictures written so far (frames or video frames)
  bool HasVideo() const { return video_ != nullptr; }
  // Held while a picture is written, and by whoever finishes the outputs.
  std::mutex& Lock() { return lock_; }

 private:
  void Fail(const std::string& why);
  bool FeedSound(uint64_t upTo, bool padSilence);
  uint64_t SoundOfSlots(long slots) const;
  const std::vector<uint32_t>& Fit(const DisplayPicture& pic, int* w, int* h);

  CaptureOptions& o_;
  VideoOut* video_ = nullptr;
  std::mutex lock_;
  bool failed_ = false;
  volatile std::sig_atomic_t* stop_ = nullptr;
  long framesWritten_ = 0;
  size_t soundStart_ = 0;
  std::vector<uint32_t> scratch_;
};
