// video_out.cpp -- the video file of the capture tool (FFmpeg's libraries).
#include "tools/video_out.h"

#include "tools/file_out.h"
#include "tools/picture_fit.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Writes a capture as a video file through FFmpeg: H.264 pictures with AAC sound in an .mp4, or
// with FLAC in an .mkv. Video_Open checks the name and size, creates a temporary file beside the
// target, opens both encoders, the converters and the muxer header, then starts the worker thread.
// Pictures are converted to yuv420p on the caller's thread, and copies of sound samples are
// queued; the worker encodes each task in order, passing sound through the resampler and a FIFO
// into encoder-sized frames. Video_Close drains and flushes everything, writes the trailer and
// renames the temporary into place; Video_Discard or any failure frees it all and removes the
// temporary.
struct VideoOut {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* aframe = nullptr;   // one encoder frame of sound
  AVFrame* convert = nullptr;  // input converted to the encoder's sample format
  AVPacket* pkt = nullptr;
  AVAudioFifo* fifo = nullptr;
  int width = 0, height = 0;
  // Replaced by the encoder's frame_size when that is positive; an encoder that reports 0 keeps
  // 1024 as the chunk it is fed.
  int audioFrameSize = 1024;
  // Pictures accepted so far, used as each picture's pts in the 1/fps time base, so picture n is
  // shown at n/fps seconds.
  long frames = 0;
  // Stereo frames accepted by Video_AddAudio, counted when queued rather than when encoded.
  uint64_t audioIn = 0;
  // The next sound pts in samples (time base 1/audioRate); it also advances over silence padded
  // into a last frame.
  int64_t audioPts = 0;
  // Video_Close writes the trailer only when this is set, because a trailer without a header
  // cannot be written.
  bool headerWritten = false;
  std::string path;       // the file asked for
  std::string temporary;  // where it is written until it is complete
  std::string error;

  // The encoders run on a thread of their own, fed in order: the program
  // renders the next frames while the last ones are encoded.
  struct Task {
    // Owned by the task: the worker frees it after encoding, Enqueue frees it when refusing, and
    // Free frees any left in the queue.
    AVFrame* picture = nullptr;   // a frame to encode, or
    std::vector<int16_t> sound;   // stereo samples to append
  };
  std::thread worker;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Task> queue;
  // Set by StopWorker; the worker returns only once the queue is also empty, so tasks already
  // queued are still handled before the join.
  bool closing = false;
  // Once set, the worker takes the remaining tasks without encoding them, and Enqueue refuses new
  // ones.
  bool failed = false;  // the worker met an error (in `error`)
};

namespace {
// Stereo frames per swr_convert call, and the sample capacity of `convert`.
constexpr int kConvertChunk = 4096;

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

void StopWorker(VideoOut* v);

// Stops the worker first so no thread uses the codecs while they are freed. The temporary is
// unlinked unless a successful Video_Close has cleared its name.
void Free(VideoOut* v) {
  if (!v) return;
  StopWorker(v);
  for (VideoOut::Task& t : v->queue) av_frame_free(&t.picture);
  if (v->fmt) {
    if (v->fmt->pb) avio_closep(&v->fmt->pb);
    avformat_free_context(v->fmt);
  }
  if (!v->temporary.empty()) unlink(v->temporary.c_str());
  avcodec_free_context(&v->venc);
  avcodec_free_context(&v->aenc);
  sws_freeContext(v->sws);
  swr_free(&v->swr);
  av_frame_free(&v->aframe);
  av_frame_free(&v->convert);
  av_packet_free(&v->pkt);
  if (v->fifo) av_audio_fifo_free(v->fifo);
  delete v;
}

VideoOut* Fail(VideoOut* v, std::string* error, const std::string& why) {
  if (error) *error = why;
  Free(v);
  return nullptr;
}

// Sends one frame (nullptr: the end) and writes every packet it yields.
bool Encode(VideoOut* v, AVCodecContext* c, AVStream* st, AVFrame* f) {
  int r = avcodec_send_frame(c, f);
  if (r < 0) {
    v->error = std::string("encoding failed: ") + AvError(r);
    return false;
  }
  for (;;) {
    r = avcodec_receive_packet(c, v->pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      v->error = std::string("encoding failed: ") + AvError(r);
      return false;
    }
    av_packet_rescale_ts(v->pkt, c->time_base, st->time_base);
    v->pkt->stream_index = st->index;
    r = av_interleaved_write_frame(v->fmt, v->pkt);
    if (r < 0) {
      v->error = "cannot write " + v->path + ": " + AvError(r);
      return false;
    }
  }
}

// Encodes whole encoder frames of sound from the queue; at the end also the
// rest, as a short last frame where the encoder takes one, else padded
// with silence.
bool EncodeQueuedAudio(VideoOut* v, bool last) {
  // Example with audioFrameSize 1024 and 2500 samples queued: without `last`, two frames are
  // encoded and 452 samples remain; with `last`, a third frame takes those 452, padded with 572
  // samples of silence if the encoder needs full frames.
  while (av_audio_fifo_size(v->fifo) >= v->audioFrameSize ||
         (last && av_audio_fifo_size(v->fifo) > 0)) {
    int n = std::min(av_audio_fifo_size(v->fifo), v->audioFrameSize);
    // The encoder may still hold a reference to the previous frame's buffers, so this gives the
    // frame buffers of its own before they are overwritten.
    if (av_frame_make_writable(v->aframe) < 0) return false;
    bool shortOk = v->aenc->codec->capabilities &
                   (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    v->aframe->nb_samples = n < v->audioFrameSize && !shortOk ? v->audioFrameSize : n;
    if (n < v->aframe->nb_samples) {
      av_samples_set_silence(v->aframe->extended_data, n, v->aframe->nb_samples - n, 2, v->aenc->sample_fmt);
    }
    if (av_audio_fifo_read(v->fifo, reinterpret_cast<void**>(v->aframe->extended_data), n) != n) return false;
    v->aframe->pts = v->audioPts;
    v->audioPts += v->aframe->nb_samples;
    if (!Encode(v, v->aenc, v->ast, v->aframe)) return false;
  }
  return true;
}

// Lower-cased text after the last dot: "out/Run.MP4" gives "mp4", while "dir.v/file" gives ""
// because the dot comes before the last slash.
std::string Extension(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  return ext;
}
// The temporary the file is written under until it is complete: a run that
// fails leaves no file a player would choke on.
bool MakeTemporary(VideoOut* v, std::string* error) {
  // The descriptor is closed at once; avio_open later reopens the file by name, and the name stays
  // recorded so Free can unlink it.
  int fd = File_MakeTemporary(v->path, &v->temporary);
  if (fd < 0) {
    *error = File_WriteError(v->path, errno);
    return false;
  }
  close(fd);
  return true;
}

// Picture: yuv420p, BT.709 as players assume for HD, limited range.
bool OpenPictureEncoder(VideoOut* v, const VideoOptions& opt, const AVCodec* codec, bool globalHeader,
                        std::string* error) {
  // av_d2q turns 30 into 30/1 and a fractional rate into a close ratio; the time base is its
  // inverse, so each pts step is one picture.
  AVRational fps = av_d2q(opt.fps, 100000);
  v->venc = avcodec_alloc_context3(codec);
  v->venc->width = opt.width;
  v->venc->height = opt.height;
  v->venc->time_base = av_inv_q(fps);
  v->venc->framerate = fps;
  v->venc->pix_fmt = AV_PIX_FMT_YUV420P;
  v->venc->color_range = AVCOL_RANGE_MPEG;
  v->venc->colorspace = AVCOL_SPC_BT709;
  v->venc->color_primaries = AVCOL_PRI_BT709;
  v->venc->color_trc = AVCOL_TRC_BT709;
  // 0 lets the encoder choose its own number of threads.
  v->venc->thread_count = 0;
  if (globalHeader) v->venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(v->venc->priv_data, "preset", opt.preset.c_str(), 0);
  av_opt_set(v->venc->priv_data, "crf", std::to_string(opt.crf).c_str(), 0);
  if (!opt.x264Params.empty()) av_opt_set(v->venc->priv_data, "x264-params", opt.x264Params.c_str(), 0);
  int r = avcodec_open2(v->venc, codec, nullptr);
  if (r < 0) {
    *error = "cannot open the H.264 encoder: " + AvError(r);
    return false;
  }
  v->vst = avformat_new_stream(v->fmt, nullptr);
  // Copied after avcodec_open2 so the stream parameters include the encoder's extradata when
  // global headers are used.
  avcodec_parameters_from_context(v->vst->codecpar, v->venc);
  v->vst->time_base = v->venc->time_base;
  v->vst->avg_frame_rate = fps;
  return true;
}

// Sound: stereo at the run's rate; AAC takes planar floats, FLAC 16 bits.
bool OpenSoundEncoder(VideoOut* v, const VideoOptions& opt, const AVCodec* codec, bool aac, bool globalHeader,
                      std::string* error) {
  v->aenc = avcodec_alloc_context3(codec);
  // When the codec lists no sample formats, 16-bit interleaved is assumed.
  v->aenc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  v->aenc->sample_rate = opt.audioRate;
  av_channel_layout_default(&v->aenc->ch_layout, 2);
  v->aenc->time_base = AVRational{1, opt.audioRate};
  // Only AAC gets a bit rate (192 kbit/s); FLAC is lossless.
  if (aac) v->aenc->bit_rate = 192000;
  if (globalHeader) v->aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(v->aenc, codec, nullptr);
  if (r < 0) {
    *error = "cannot open the audio encoder: " + AvError(r);
    return false;
  }
  if (v->aenc->frame_size > 0) v->audioFrameSize = v->aenc->frame_size;
  v->ast = avformat_new_stream(v->fmt, nullptr);
  avcodec_parameters_from_context(v->ast->codecpar, v->aenc);
  v->ast->time_base = v->aenc->time_base;
  return true;
}

// The conversions (sound to the encoder's format, full-size pictures to
// yuv420p) and the frames they fill.
bool OpenConverters(VideoOut* v, const VideoOptions& opt, std::string* error) {
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  // Input and output rates are equal, so this converts only the sample format and layout:
  // interleaved 16-bit stereo into the encoder's format.
  if (swr_alloc_set_opts2(&v->swr, &v->aenc->ch_layout, v->aenc->sample_fmt, opt.audioRate, &stereo,
                          AV_SAMPLE_FMT_S16, opt.audioRate, 0, nullptr) < 0 ||
      swr_init(v->swr) < 0) {
    *error = "cannot set up the sound conversion";
    return false;
  }
  // Source and target sizes are equal, so no scaling happens; each 32-bit texel is read as bytes
  // B, G, R and one unused byte.
  v->sws = sws_getContext(opt.width, opt.height, AV_PIX_FMT_BGR0, opt.width, opt.height, AV_PIX_FMT_YUV420P,
                          SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!v->sws) {
    *error = "cannot set up the picture conversion";
    return false;
  }
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // Full-range RGB in (1), limited-range BT.709 out (0), with neutral brightness, contrast and
  // saturation, matching the flags set on the encoder.
  sws_setColorspaceDetails(v->sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  v->pkt = av_packet_alloc();
  v->aframe = av_frame_alloc();
  v->aframe->format = v->aenc->sample_fmt;
  v->aframe->sample_rate = opt.audioRate;
  v->aframe->nb_samples = v->audioFrameSize;
  av_channel_layout_copy(&v->aframe->ch_layout, &v->aenc->ch_layout);
  v->convert = av_frame_alloc();
  v->convert->format = v->aenc->sample_fmt;
  v->convert->sample_rate = opt.audioRate;
  v->convert->nb_samples = kConvertChunk;
  av_channel_layout_copy(&v->convert->ch_layout, &v->aenc->ch_layout);
  // Starts with room for four encoder frames; av_audio_fifo_write grows it when more arrive.
  v->fifo = av_audio_fifo_alloc(v->aenc->sample_fmt, 2, v->audioFrameSize * 4);
  if (!v->pkt || av_frame_get_buffer(v->aframe, 0) < 0 || av_frame_get_buffer(v->convert, 0) < 0 || !v->fifo) {
    *error = "out of memory";
    return false;
  }
  return true;
}

bool OpenFile(VideoOut* v, bool mp4, std::string* error) {
  // The temporary is opened, not the target, so the target name appears only after the rename in
  // Video_Close.
  int r = avio_open(&v->fmt->pb, v->temporary.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) {
    *error = "cannot write " + v->path + ": " + AvError(r);
    return false;
  }
  AVDictionary* muxOpts = nullptr;
  // The index goes first in an .mp4, so a player can start before the end.
  if (mp4) av_dict_set(&muxOpts, "movflags", "+faststart", 0);
  // Writing the header may change the streams' time bases, which is why Encode rescales every
  // packet.
  r = avformat_write_header(v->fmt, &muxOpts);
  av_dict_free(&muxOpts);
  if (r < 0) {
    *error = "cannot write " + v->path + ": " + AvError(r);
    return false;
  }
  v->headerWritten = true;
  return true;
}

// ---- the encoders' thread

bool EncodeSound(VideoOut* v, const std::vector<int16_t>& stereo) {
  // Works in chunks of at most 4096 frames; 10000 frames go as 4096, 4096 and 1808, with whole
  // encoder frames taken out after each chunk so the FIFO stays small.
  const int16_t* at = stereo.data();
  size_t frames = stereo.size() / 2;
  while (frames > 0) {
    int n = int(std::min<size_t>(frames, kConvertChunk));
    if (av_frame_make_writable(v->convert) < 0) return false;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(at)};
    // `got` is whatever swr returns for this call, and exactly that many samples are written to
    // the FIFO.
    int got = swr_convert(v->swr, v->convert->extended_data, kConvertChunk, in, n);
    if (got < 0 || av_audio_fifo_write(v->fifo, reinterpret_cast<void**>(v->convert->extended_data), got) != got) {
      v->error = "sound conversion failed";
      return false;
    }
    at += size_t(n) * 2;
    frames -= size_t(n);
    if (!EncodeQueuedAudio(v, false)) return false;
  }
  return true;
}

// Takes a task under the lock but encodes outside it, so the caller can keep converting and
// queueing pictures meanwhile.
void Work(VideoOut* v) {
  for (;;) {
    VideoOut::Task t;
    {
      std::unique_lock<std::mutex> lk(v->lock);
      v->changed.wait(lk, [v] { return !v->queue.empty() || v->closing; });
      if (v->queue.empty()) return;
      t = std::move(v->queue.front());
      v->queue.pop_front();
    }
    // Wakes an Enqueue that is waiting for room in the queue.
    v->changed.notify_all();
    bool ok = true;
    {
      std::lock_guard<std::mutex> lk(v->lock);
      ok = !v->failed;
    }
    if (ok) ok = t.picture ? Encode(v, v->venc, v->vst, t.picture) : EncodeSound(v, t.sound);
    av_frame_free(&t.picture);
    if (!ok) {
      std::lock_guard<std::mutex> lk(v->lock);
      v->failed = true;
    }
  }
}

// Returns at once when no worker is running: Video_Open failed before starting it, or it was
// already joined.
void StopWorker(VideoOut* v) {
  if (!v->worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(v->lock);
    v->closing = true;
  }
  v->changed.notify_all();
  v->worker.join();
}

// Hands a task to the encoders' thread, waiting while a few frames are
// still queued (each full-size frame is megabytes). False once the thread
// has failed.
bool Enqueue(VideoOut* v, VideoOut::Task&& t) {
  // At 1920 x 1080, a yuv420p frame is 1920 * 1080 * 1.5 = 3,110,400 bytes, so six frames hold
  // about 19 MB; sound tasks count against the same limit.
  constexpr size_t kQueued = 6;
  std::unique_lock<std::mutex> lk(v->lock);
  v->changed.wait(lk, [v] { return v->queue.size() < kQueued || v->failed; });
  if (v->failed) {
    av_frame_free(&t.picture);
    return false;
  }
  v->queue.push_back(std::move(t));
  lk.unlock();
  v->changed.notify_all();
  return true;
}

AVFrame* NewPicture(const VideoOut* v) {
  AVFrame* f = av_frame_alloc();
  if (!f) return nullptr;
  f->format = AV_PIX_FMT_YUV420P;
  f->width = v->width;
  f->height = v->height;
  if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
  return f;
}
}  // namespace

VideoOut* Video_Open(const VideoOptions& opt, std::string* error) {
  // The libraries' own log lines would break the tool's one-line messages;
  // every failure is reported by the caller with the library's reason.
  av_log_set_level(AV_LOG_QUIET);
  std::string ext = Extension(opt.path);
  const char* muxer = ext == "mp4" ? "mp4" : ext == "mkv" ? "matroska" : nullptr;
  if (!muxer) return Fail(nullptr, error, "cannot tell the video format of " + opt.path + " (want .mp4 or .mkv)");
  // yuv420p halves chroma both ways, so 1921 x 1080 is refused and 1920 x 1080 accepted.
  if (opt.width <= 0 || opt.height <= 0 || opt.width % 2 || opt.height % 2) {
    return Fail(nullptr, error, "the video size must be even (" + std::to_string(opt.width) + "x" +
                                    std::to_string(opt.height) + ")");
  }
  const AVCodec* vcodec = avcodec_find_encoder_by_name("libx264");
  if (!vcodec) return Fail(nullptr, error, "the installed FFmpeg libraries have no H.264 encoder (libx264)");
  const bool mp4 = ext == "mp4";
  const AVCodec* acodec = avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
  if (!acodec) {
    return Fail(nullptr, error,
                std::string("the installed FFmpeg libraries have no ") + (mp4 ? "AAC" : "FLAC") + " encoder");
  }
  VideoOut* v = new VideoOut;
  v->width = opt.width;
  v->height = opt.height;
  v->path = opt.path;
  std::string why;
  // The temporary is created first so the muxer context is made for its name.
  if (!MakeTemporary(v, &why)) return Fail(v, error, why);
  if (avformat_alloc_output_context2(&v->fmt, nullptr, muxer, v->temporary.c_str()) < 0 || !v->fmt) {
    return Fail(v, error, std::string("the installed FFmpeg libraries cannot write ") + muxer);
  }
  // The .mp4 muxer sets this flag; the encoders then put their headers into extradata rather than
  // into the stream.
  const bool globalHeader = v->fmt->oformat->flags & AVFMT_GLOBALHEADER;
  if (!OpenPictureEncoder(v, opt, vcodec, globalHeader, &why) ||
      !OpenSoundEncoder(v, opt, acodec, mp4, globalHeader, &why) || !OpenConverters(v, opt, &why) ||
      !OpenFile(v, mp4, &why)) {
    return Fail(v, error, why);
  }
  // Started only after everything has opened, so the Fail paths above never need to join a thread.
  v->worker = std::thread(Work, v);
  return v;
}

bool Video_AddFrame(VideoOut* v, const std::vector<uint32_t>& pixels) {
  if (pixels.size() != size_t(v->width) * v->height) {
    v->error = "picture of the wrong size";
    return false;
  }
  AVFrame* f = NewPicture(v);
  if (!f) return false;
  const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
  const int stride[1] = {v->width * 4};
  // The conversion runs on the caller's thread; the worker only encodes.
  sws_scale(v->sws, src, stride, 0, v->height, f->data, f->linesize);
  f->pts = v->frames++;
  return Enqueue(v, VideoOut::Task{f, {}});
}

bool Video_AddPicture(VideoOut* v, int w, int h, const std::vector<uint32_t>& px, int scale) {
  // When the geometry fits yuv420p exactly, the picture is written straight into the frame's
  // planes; otherwise it is fitted to a full-size RGB image and taken through Video_AddFrame.
  const FitGeometry g = Picture_FitGeometry(w, h, scale, v->width, v->height);
  if (!g.exactInYuv420) {
    std::vector<uint32_t> full;
    int fw, fh;
    Picture_Fit(w, h, px, scale, v->width, v->height, &fw, &fh, &full);
    return Video_AddFrame(v, full);
  }
  AVFrame* f = NewPicture(v);
  if (!f) return false;
  Picture_FitYuv420(w, h, px, g, f->data, f->linesize);
  f->pts = v->frames++;
  return Enqueue(v, VideoOut::Task{f, {}});
}

bool Video_AddAudio(VideoOut* v, const int16_t* stereo, size_t frames) {
  if (frames == 0) return true;
  VideoOut::Task t;
  // Copied, so the caller may reuse its buffer as soon as this returns.
  t.sound.assign(stereo, stereo + frames * 2);
  // Counted before queueing, so the count includes samples that a failed worker refuses.
  v->audioIn += uint64_t(frames);
  return Enqueue(v, std::move(t));
}

long Video_Frames(const VideoOut* v) { return v->frames; }
std::string Video_Error(const VideoOut* v) { return v->error.empty() ? "cannot write " + v->path : v->error; }
void Video_Discard(VideoOut* v) { Free(v); }
uint64_t Video_AudioFrames(const VideoOut* v) { return v->audioIn; }

// The worker is joined first, so every queued task has been handled and the drain below runs alone
// on the encoders. Then the rest of the FIFO is encoded, both encoders are flushed, and the
// trailer, file close and rename follow; v is freed whatever the result.
bool Video_Close(VideoOut* v, std::string* error) {
  StopWorker(v);
  bool ok = !v->failed && EncodeQueuedAudio(v, true) && Encode(v, v->venc, v->vst, nullptr) &&
            Encode(v, v->aenc, v->ast, nullptr);
  // The trailer is written even after a failure, but its error is reported only when nothing
  // failed earlier, so the first reason is kept.
  if (v->headerWritten) {
    int r = av_write_trailer(v->fmt);
    if (r < 0 && ok) {
      v->error = "cannot finish " + v->path + ": " + AvError(r);
      ok = false;
    }
  }
  if (v->fmt && v->fmt->pb && avio_closep(&v->fmt->pb) < 0 && ok) {
    v->error = "cannot finish " + v->path;
    ok = false;
  }
  if (ok && std::rename(v->temporary.c_str(), v->path.c_str()) != 0) {
    v->error = "cannot write " + v->path + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok) v->temporary.clear();  // kept: nothing to remove
  if (!ok && error) *error = v->error;
  Free(v);
  return ok;
}
