// video_out.cpp -- the video file of the capture tool (FFmpeg's libraries).
#include "tools/video_out.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

struct VideoOut {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* vframe = nullptr;
  AVFrame* aframe = nullptr;   // one encoder frame of sound
  AVFrame* convert = nullptr;  // input converted to the encoder's sample format
  AVPacket* pkt = nullptr;
  AVAudioFifo* fifo = nullptr;
  int width = 0, height = 0;
  int audioFrameSize = 1024;
  long frames = 0;
  uint64_t audioIn = 0;
  int64_t audioPts = 0;
  bool headerWritten = false;
  std::string path;       // the file asked for
  std::string temporary;  // where it is written until it is complete
  std::string error;
};

namespace {
constexpr int kConvertChunk = 4096;

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

void Free(VideoOut* v) {
  if (!v) return;
  if (v->fmt) {
    if (v->fmt->pb) avio_closep(&v->fmt->pb);
    avformat_free_context(v->fmt);
  }
  if (!v->temporary.empty()) unlink(v->temporary.c_str());
  avcodec_free_context(&v->venc);
  avcodec_free_context(&v->aenc);
  sws_freeContext(v->sws);
  swr_free(&v->swr);
  av_frame_free(&v->vframe);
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
  while (av_audio_fifo_size(v->fifo) >= v->audioFrameSize ||
         (last && av_audio_fifo_size(v->fifo) > 0)) {
    int n = std::min(av_audio_fifo_size(v->fifo), v->audioFrameSize);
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

std::string Extension(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  return ext;
}
}  // namespace

VideoOut* Video_Open(const VideoOptions& opt, std::string* error) {
  // The libraries' own log lines would break the tool's one-line messages;
  // every failure is reported by the caller with the library's reason.
  av_log_set_level(AV_LOG_QUIET);
  std::string ext = Extension(opt.path);
  const char* muxer = ext == "mp4" ? "mp4" : ext == "mkv" ? "matroska" : nullptr;
  if (!muxer) return Fail(nullptr, error, "cannot tell the video format of " + opt.path + " (want .mp4 or .mkv)");
  if (opt.width <= 0 || opt.height <= 0 || opt.width % 2 || opt.height % 2) {
    return Fail(nullptr, error, "the video size must be even (" + std::to_string(opt.width) + "x" +
                                    std::to_string(opt.height) + ")");
  }
  const AVCodec* vcodec = avcodec_find_encoder_by_name("libx264");
  if (!vcodec) return Fail(nullptr, error, "the installed FFmpeg libraries have no H.264 encoder (libx264)");
  const AVCodec* acodec = avcodec_find_encoder(ext == "mp4" ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
  if (!acodec) {
    return Fail(nullptr, error, std::string("the installed FFmpeg libraries have no ") +
                                    (ext == "mp4" ? "AAC" : "FLAC") + " encoder");
  }

  VideoOut* v = new VideoOut;
  v->width = opt.width;
  v->height = opt.height;
  v->path = opt.path;
  // Written under a hidden name beside the target and renamed when complete:
  // a run that fails leaves no file a player would choke on.
  {
    size_t slash = opt.path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : opt.path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? opt.path : opt.path.substr(slash + 1);
    std::string t = dir + "." + base + ".XXXXXX";
    std::vector<char> name(t.begin(), t.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return Fail(v, error, "cannot write " + opt.path + ": " + std::strerror(errno));
    close(fd);
    v->temporary = name.data();
    mode_t mask = umask(0);
    umask(mask);
    chmod(v->temporary.c_str(), 0666 & ~mask);
  }
  if (avformat_alloc_output_context2(&v->fmt, nullptr, muxer, v->temporary.c_str()) < 0 || !v->fmt) {
    return Fail(v, error, std::string("the installed FFmpeg libraries cannot write ") + muxer);
  }
  const bool globalHeader = v->fmt->oformat->flags & AVFMT_GLOBALHEADER;

  // Picture: yuv420p, BT.709 as players assume for HD, limited range.
  AVRational fps = av_d2q(opt.fps, 100000);
  v->venc = avcodec_alloc_context3(vcodec);
  v->venc->width = opt.width;
  v->venc->height = opt.height;
  v->venc->time_base = av_inv_q(fps);
  v->venc->framerate = fps;
  v->venc->pix_fmt = AV_PIX_FMT_YUV420P;
  v->venc->color_range = AVCOL_RANGE_MPEG;
  v->venc->colorspace = AVCOL_SPC_BT709;
  v->venc->color_primaries = AVCOL_PRI_BT709;
  v->venc->color_trc = AVCOL_TRC_BT709;
  v->venc->thread_count = 0;
  if (globalHeader) v->venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(v->venc->priv_data, "preset", opt.preset.c_str(), 0);
  av_opt_set(v->venc->priv_data, "crf", std::to_string(opt.crf).c_str(), 0);
  int r = avcodec_open2(v->venc, vcodec, nullptr);
  if (r < 0) return Fail(v, error, "cannot open the H.264 encoder: " + AvError(r));
  v->vst = avformat_new_stream(v->fmt, nullptr);
  avcodec_parameters_from_context(v->vst->codecpar, v->venc);
  v->vst->time_base = v->venc->time_base;
  v->vst->avg_frame_rate = fps;

  // Sound: stereo at the run's rate; AAC takes planar floats, FLAC 16 bits.
  v->aenc = avcodec_alloc_context3(acodec);
  v->aenc->sample_fmt = acodec->sample_fmts ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  v->aenc->sample_rate = opt.audioRate;
  av_channel_layout_default(&v->aenc->ch_layout, 2);
  v->aenc->time_base = AVRational{1, opt.audioRate};
  if (ext == "mp4") v->aenc->bit_rate = 192000;
  if (globalHeader) v->aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(v->aenc, acodec, nullptr);
  if (r < 0) return Fail(v, error, "cannot open the audio encoder: " + AvError(r));
  if (v->aenc->frame_size > 0) v->audioFrameSize = v->aenc->frame_size;
  v->ast = avformat_new_stream(v->fmt, nullptr);
  avcodec_parameters_from_context(v->ast->codecpar, v->aenc);
  v->ast->time_base = v->aenc->time_base;

  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  if (swr_alloc_set_opts2(&v->swr, &v->aenc->ch_layout, v->aenc->sample_fmt, opt.audioRate, &stereo,
                          AV_SAMPLE_FMT_S16, opt.audioRate, 0, nullptr) < 0 ||
      swr_init(v->swr) < 0) {
    return Fail(v, error, "cannot set up the sound conversion");
  }
  v->sws = sws_getContext(opt.width, opt.height, AV_PIX_FMT_BGR0, opt.width, opt.height, AV_PIX_FMT_YUV420P,
                          SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!v->sws) return Fail(v, error, "cannot set up the picture conversion");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(v->sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

  v->pkt = av_packet_alloc();
  v->vframe = av_frame_alloc();
  v->vframe->format = AV_PIX_FMT_YUV420P;
  v->vframe->width = opt.width;
  v->vframe->height = opt.height;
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
  v->fifo = av_audio_fifo_alloc(v->aenc->sample_fmt, 2, v->audioFrameSize * 4);
  if (!v->pkt || av_frame_get_buffer(v->vframe, 0) < 0 || av_frame_get_buffer(v->aframe, 0) < 0 ||
      av_frame_get_buffer(v->convert, 0) < 0 || !v->fifo) {
    return Fail(v, error, "out of memory");
  }

  r = avio_open(&v->fmt->pb, v->temporary.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return Fail(v, error, "cannot write " + opt.path + ": " + AvError(r));
  AVDictionary* muxOpts = nullptr;
  // The index goes first in an .mp4, so a player can start before the end.
  if (ext == "mp4") av_dict_set(&muxOpts, "movflags", "+faststart", 0);
  r = avformat_write_header(v->fmt, &muxOpts);
  av_dict_free(&muxOpts);
  if (r < 0) return Fail(v, error, "cannot write " + opt.path + ": " + AvError(r));
  v->headerWritten = true;
  return v;
}

bool Video_AddFrame(VideoOut* v, const std::vector<uint32_t>& pixels) {
  if (pixels.size() != size_t(v->width) * v->height) {
    v->error = "picture of the wrong size";
    return false;
  }
  if (av_frame_make_writable(v->vframe) < 0) return false;
  const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
  const int stride[1] = {v->width * 4};
  sws_scale(v->sws, src, stride, 0, v->height, v->vframe->data, v->vframe->linesize);
  v->vframe->pts = v->frames++;
  return Encode(v, v->venc, v->vst, v->vframe);
}

bool Video_AddAudio(VideoOut* v, const int16_t* stereo, size_t frames) {
  while (frames > 0) {
    int n = int(std::min<size_t>(frames, kConvertChunk));
    if (av_frame_make_writable(v->convert) < 0) return false;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(stereo)};
    int got = swr_convert(v->swr, v->convert->extended_data, kConvertChunk, in, n);
    if (got < 0 || av_audio_fifo_write(v->fifo, reinterpret_cast<void**>(v->convert->extended_data), got) != got) {
      v->error = "sound conversion failed";
      return false;
    }
    v->audioIn += uint64_t(n);
    stereo += size_t(n) * 2;
    frames -= size_t(n);
    if (!EncodeQueuedAudio(v, false)) return false;
  }
  return true;
}

long Video_Frames(const VideoOut* v) { return v->frames; }
std::string Video_Error(const VideoOut* v) { return v->error.empty() ? "cannot write " + v->path : v->error; }
void Video_Discard(VideoOut* v) { Free(v); }
uint64_t Video_AudioFrames(const VideoOut* v) { return v->audioIn; }

bool Video_Close(VideoOut* v, std::string* error) {
  bool ok = EncodeQueuedAudio(v, true) && Encode(v, v->venc, v->vst, nullptr) && Encode(v, v->aenc, v->ast, nullptr);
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

void Picture_Fit(int w, int h, const std::vector<uint32_t>& src, int scale, int boxW, int boxH, int* outW,
                 int* outH, std::vector<uint32_t>* out) {
  if (scale < 1) scale = 1;
  int dw = w * scale, dh = h * scale;
  int ow = dw, oh = dh;
  if (boxW > 0 && boxH > 0) {
    ow = boxW;
    oh = boxH;
    if (dw > boxW || dh > boxH) {
      int f = w > 0 && h > 0 ? std::min(boxW / w, boxH / h) : 0;
      if (f >= 1) {
        dw = w * f;
        dh = h * f;
      } else if (int64_t(boxW) * h <= int64_t(boxH) * w) {  // shrink, keeping the shape
        dw = boxW;
        dh = std::max(1, int(int64_t(h) * boxW / std::max(w, 1)));
      } else {
        dh = boxH;
        dw = std::max(1, int(int64_t(w) * boxH / std::max(h, 1)));
      }
    }
  }
  *outW = ow;
  *outH = oh;
  out->assign(size_t(ow) * oh, 0);
  if (w <= 0 || h <= 0 || src.size() < size_t(w) * h) return;
  int x0 = ((ow - dw) / 2) & ~1, y0 = ((oh - dh) / 2) & ~1;
  std::vector<int> column(static_cast<size_t>(dw));
  for (int x = 0; x < dw; ++x) column[size_t(x)] = int(int64_t(x) * w / dw);
  int lastRow = -1;
  for (int y = 0; y < dh; ++y) {
    int sy = int(int64_t(y) * h / dh);
    uint32_t* d = out->data() + size_t(y0 + y) * ow + x0;
    if (sy == lastRow) {  // the row above came from the same source row
      std::memcpy(d, d - ow, size_t(dw) * 4);
      continue;
    }
    const uint32_t* s = src.data() + size_t(sy) * w;
    for (int x = 0; x < dw; ++x) d[x] = s[column[size_t(x)]];
    lastRow = sy;
  }
}
