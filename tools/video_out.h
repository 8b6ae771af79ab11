// video_out.h -- one video file from the capture tool's pictures and sound,
// through FFmpeg's libraries: H.264 (yuv420p) with AAC in .mp4, or with FLAC
// in .mkv. Frame n is shown at n/fps seconds; audio sample 0 at time 0. The
// encoders run on a thread of their own, fed in order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VideoOptions {
  std::string path;       // .mp4 or .mkv
  int width = 0, height = 0;  // even
  double fps = 50;
  int crf = 18;           // H.264 quality: 0 lossless .. 51 worst
  std::string preset = "medium";  // x264 speed/size trade-off
  std::string x264Params;         // extra x264 settings, "key=value:key=value"
  int audioRate = 48000;  // stereo 16-bit input
};

struct VideoOut;

// Opens the encoders and the file (so a bad path fails here, before any
// work). On failure returns nullptr with a one-line reason in *error.
VideoOut* Video_Open(const VideoOptions& opt, std::string* error);
// One frame of width * height pixels 0x00RRGGBB.
bool Video_AddFrame(VideoOut* v, const std::vector<uint32_t>& pixels);
// One frame from a w x h picture, enlarged `scale` times and centred as
// Picture_Fit does. At an even factor every 2 x 2 block of chroma lies inside
// one source pixel, so the picture is converted at its own size and its
// planes enlarged: the same frame for a fraction of the work.
bool Video_AddPicture(VideoOut* v, int w, int h, const std::vector<uint32_t>& px, int scale);
// Interleaved stereo samples (frames = pairs), appended to the sound.
bool Video_AddAudio(VideoOut* v, const int16_t* stereo, size_t frames);
// Why the last call failed ("cannot write PATH: REASON", ...).
std::string Video_Error(const VideoOut* v);
// Gives the file up: everything is freed and nothing is left on disk.
void Video_Discard(VideoOut* v);
// Frames and audio frames given so far.
long Video_Frames(const VideoOut* v);
uint64_t Video_AudioFrames(const VideoOut* v);
// Drains the encoders, writes the trailer and frees everything; the file is
// complete and playable when it returns true, and absent when it returns
// false (it is written under a temporary name until then).
bool Video_Close(VideoOut* v, std::string* error);
