// Videos: probing, fitting and frame extraction on FFmpeg's libraries, in
// process. Every FFmpeg context has an owner below that frees it, so an error
// thrown half-way leaks nothing. FFmpeg is safe to use from many threads as
// long as each context stays with one of them, which is how it is used here.
//
// Files are opened with the local file protocol only and with the common
// video containers only: playlist formats could otherwise make a library file
// pull in other files or network addresses, and a fitted video is published.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/contract/core_error.h"
#include "core/foundation/unicode.h"
#include "core/media/codecs/codecs.h"
#include "core/media/media_fitter.h"
#include "core/media/media_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace larkwell::MediaFitter::codecs {

namespace {

using internal::roundHalfAway;

constexpr const char* kContainers = "mov,mp4,m4a,3gp,matroska,webm,avi,mpegts,flv,mpeg,ogg,asf";

// avformat_close_input wants the address of the pointer so that it can null it; `c` is a by-value
// copy, so what gets nulled is the local one. The deleters below that take an address work the
// same way, and unique_ptr never calls a deleter with null.
struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using InputRef = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    // avformat_free_context does not close the byte stream opened by avio_open, so it is closed
    // first, while `c` can still be read. `pb` stays null when the export fails before the file is
    // opened.
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using OutputRef = std::unique_ptr<AVFormatContext, OutputCloser>;

struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecRef = std::unique_ptr<AVCodecContext, CodecCloser>;

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FrameRef = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketRef = std::unique_ptr<AVPacket, PacketFree>;

struct GraphFree {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using GraphRef = std::unique_ptr<AVFilterGraph, GraphFree>;

struct InOutFree {
  void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InOutRef = std::unique_ptr<AVFilterInOut, InOutFree>;

struct DictFree {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

// An FFmpeg failure, with FFmpeg's own text; converted to CoreError at the edge.
struct AvFailure {
  std::string what;
};

std::string avText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Passes non-negative results through, so a call that returns an index can be wrapped directly.
// AVERROR(EAGAIN) and AVERROR_EOF are negative too; loops that expect them must test for them
// before calling this.
int check(int code, const char* what) {
  if (code < 0) throw AvFailure{fmt::format("{}: {}", what, avText(code))};
  return code;
}

FrameRef newFrame() {
  FrameRef f(av_frame_alloc());
  if (!f) throw std::bad_alloc();
  return f;
}

PacketRef newPacket() {
  PacketRef p(av_packet_alloc());
  if (!p) throw std::bad_alloc();
  return p;
}

// Unreadable files are reported through the results; FFmpeg's own messages
// would only repeat them on standard error.
void quietLogs() {
  // The log level is one setting for the whole process, so it is set once, even when several
  // threads open their first file together.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

InputRef openInput(const std::filesystem::path& file) {
  quietLogs();
  AVDictionary* raw = nullptr;
  av_dict_set(&raw, "protocol_whitelist", "file", 0);
  av_dict_set(&raw, "format_whitelist", kContainers, 0);
  // Owns the dictionary in case the open fails. On success FFmpeg frees it and stores the options
  // it did not use in `raw`, so the owner then lets go of the stale pointer and adopts the new
  // one. Without the release, the old dictionary would be freed twice.
  std::unique_ptr<AVDictionary, DictFree> options(raw);
  AVFormatContext* context = nullptr;
  check(avformat_open_input(&context, file.c_str(), nullptr, &raw), "open");
  options.release();
  options.reset(raw);
  InputRef input(context);
  check(avformat_find_stream_info(input.get(), nullptr), "read stream information");
  return input;
}

// The display matrix of a stream, when it has one.
const int32_t* displayMatrix(const AVStream* stream) {
  // A matrix is nine 32-bit integers; shorter side data is treated as no matrix, so callers can
  // index all nine. The pointer belongs to the stream and lasts only as long as its input.
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data) : nullptr;
}

// Quarter turns clockwise that make the picture upright (0 to 3).
int quarterTurns(const AVStream* stream) {
  const int32_t* matrix = displayMatrix(stream);
  if (!matrix) return 0;
  // FFmpeg reports the angle counter-clockwise, hence the minus sign. A reported -90 becomes 90
  // and gives 1; a reported 90 becomes -90, gives -1, and the last line turns that into 3. A
  // matrix that cannot be inverted gives NaN, which counts as upright.
  double angle = -av_display_rotation_get(matrix);
  if (std::isnan(angle)) return 0;
  int turns = int(std::lround(angle / 90.0)) % 4;
  return turns < 0 ? turns + 4 : turns;
}

// Filters that turn decoded frames upright, followed by a comma, or nothing.
std::string uprightFilters(int turns) {
  switch (turns) {
    case 1:
      return "transpose=clock,";
    case 2:
      return "hflip,vflip,";
    case 3:
      return "transpose=cclock,";
    default:
      return "";
  }
}

// `stream` points into the input context, so the input must outlive the decoder's user.
struct Decoder {
  CodecRef codec;
  int streamIndex = -1;
  AVStream* stream = nullptr;
};

Decoder openVideoDecoder(AVFormatContext* input) {
  const AVCodec* codec = nullptr;
  // Passing `&codec` makes FFmpeg choose among streams it has a decoder for and hand that decoder
  // back. The probing functions below pass null instead, so they accept a track without needing a
  // decoder.
  int index = check(av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0),
                    "find the video track");
  Decoder d;
  d.streamIndex = index;
  d.stream = input->streams[index];
  d.codec.reset(avcodec_alloc_context3(codec));
  if (!d.codec) throw std::bad_alloc();
  check(avcodec_parameters_to_context(d.codec.get(), d.stream->codecpar), "set up the decoder");
  // Tells the decoder the unit of the packet timestamps; they stay in the stream's time base,
  // which is also what the filter graph is given.
  d.codec->pkt_timebase = d.stream->time_base;
  check(avcodec_open2(d.codec.get(), codec, nullptr), "open the decoder");
  return d;
}

// A filter graph from a buffer source of decoded frames to a sink of `pixelFormat`.
struct Graph {
  GraphRef graph;
  // Both filters are owned by `graph` and die with it, so neither is freed on its own. A null
  // `source` also means that no graph has been built yet.
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
};

Graph buildGraph(int width, int height, AVPixelFormat format, AVRational timeBase,
                 AVRational aspect, const std::string& chain, AVPixelFormat pixelFormat) {
  Graph g;
  g.graph.reset(avfilter_graph_alloc());
  if (!g.graph) throw std::bad_alloc();
  // Many files leave the pixel aspect unset, which arrives as 0/1; the frame source is then told
  // that pixels are square.
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
  std::string args =
      fmt::format("video_size={}x{}:pix_fmt={}:time_base={}/{}:pixel_aspect={}/{}", width, height,
                  int(format), timeBase.num, timeBase.den, aspect.num, aspect.den);
  check(avfilter_graph_create_filter(&g.source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                     nullptr, g.graph.get()),
        "create the frame source");
  check(avfilter_graph_create_filter(&g.sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, g.graph.get()),
        "create the frame sink");
  // The sink accepts just this format, so configuring the graph inserts a conversion wherever the
  // chain would end in another one.
  AVPixelFormat formats[] = {pixelFormat, AV_PIX_FMT_NONE};
  check(av_opt_set_int_list(g.sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
        "set the output format");

  InOutRef outputs(avfilter_inout_alloc());
  InOutRef inputs(avfilter_inout_alloc());
  if (!outputs || !inputs) throw std::bad_alloc();
  // The names are seen from outside the chain: the source's open output feeds the chain's
  // unlabelled start, and the chain's unlabelled end feeds the sink's open input. They are
  // duplicated because avfilter_inout_free frees them.
  outputs->name = av_strdup("in");
  outputs->filter_ctx = g.source;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = g.sink;
  // The parser consumes and rewrites both lists through these pointers. The owners therefore give
  // them up for the call and take back whatever is left before the result is checked, so a chain
  // that fails to parse leaks nothing.
  AVFilterInOut* in = inputs.release();
  AVFilterInOut* out = outputs.release();
  int parsed = avfilter_graph_parse_ptr(g.graph.get(), chain.c_str(), &in, &out, nullptr);
  inputs.reset(in);
  outputs.reset(out);
  check(parsed, "build the filters");
  check(avfilter_graph_config(g.graph.get(), nullptr), "configure the filters");
  return g;
}

// YUV 4:2:0 stores one colour sample for each 2x2 block, so the encoded sides have to be even. Odd
// values go up (607 becomes 608), even ones stay, and zero or less becomes 2.
int even(int v) {
  return std::max(2, v + (v & 1));
}

// The fit geometry as FFmpeg filters, applied to upright frames of
// `width` x `height`.
std::string fitFilters(const FitItem& item, int width, int height) {
  int outWidth = even(roundHalfAway(item.output->width));
  int outHeight = even(roundHalfAway(item.output->height));
  if (item.action == FitAction::crop && item.crop) {
    // A rectangle that reaches past the frame is cut to the frame.
    int left = std::clamp(roundHalfAway(item.crop->x), 0, width - 1);
    // The corner is fixed first, since the room left for the size depends on it. In a 1920 wide
    // frame, x 1800 with width 300 gives left 1800 and a cut width of 120. At least one pixel
    // remains, even for a rectangle entirely outside the frame.
    int top = std::clamp(roundHalfAway(item.crop->y), 0, height - 1);
    int cutWidth = std::clamp(roundHalfAway(item.crop->width), 1, width - left);
    int cutHeight = std::clamp(roundHalfAway(item.crop->height), 1, height - top);
    // exact=1 keeps odd offsets and sizes as given; without it the crop filter rounds them down to
    // the colour sample grid.
    return fmt::format("crop=w={}:h={}:x={}:y={}:exact=1,scale={}:{},setsar=1", cutWidth, cutHeight,
                       left, top, outWidth, outHeight);
  }
  if (item.action == FitAction::pad && item.canvas && item.placed) {
    int canvasWidth = outWidth;
    int canvasHeight = outHeight;
    // The size is limited to the canvas before the position, so the upper bound for `x` and `y`
    // cannot go below zero. On a 1080 wide canvas, a picture 600 wide may start at 480 at most.
    int placedWidth = std::clamp(roundHalfAway(item.placed->width), 1, canvasWidth);
    int placedHeight = std::clamp(roundHalfAway(item.placed->height), 1, canvasHeight);
    int x = std::clamp(roundHalfAway(item.placed->x), 0, canvasWidth - placedWidth);
    int y = std::clamp(roundHalfAway(item.placed->y), 0, canvasHeight - placedHeight);
    PadBackground background = item.background.value_or(PadBackground::blur);
    if (background != PadBackground::blur)
      return fmt::format("scale={}:{},setsar=1,pad={}:{}:{}:{}:color={}", placedWidth, placedHeight,
                         canvasWidth, canvasHeight, x, y,
                         background == PadBackground::white ? "white" : "black");
    // The blurred background is the same picture scaled to cover the canvas, then cropped around
    // its centre. For 1920x1080 on 1080x1920 the factors are 0.5625 and 1.778; the larger one
    // gives 3413x1920.
    double fill = std::max(double(canvasWidth) / width, double(canvasHeight) / height);
    // Rounding must not leave the picture smaller than the canvas, because a crop larger than its
    // input fails.
    int fillWidth = std::max(canvasWidth, roundHalfAway(width * fill));
    int fillHeight = std::max(canvasHeight, roundHalfAway(height * fill));
    // The blur follows the longer canvas side, so it looks alike at different output sizes.
    double sigma = kBlurSigmaShare * std::max(canvasWidth, canvasHeight);
    return fmt::format(
        "split[a][b];[a]scale={}:{},crop={}:{},gblur=sigma={:.3f},eq=brightness={:.2f},setsar=1[bg]"
        ";"
        "[b]scale={}:{},setsar=1[fg];[bg][fg]overlay=x={}:y={}",
        fillWidth, fillHeight, canvasWidth, canvasHeight, sigma, kBlurBrightness, placedWidth,
        placedHeight, x, y);
  }
  // Scales straight to the output size without preserving the ratio; any difference in shape has
  // to be settled in the plan.
  return fmt::format("scale={}:{},setsar=1", outWidth, outHeight);
}

// Tries the preferred encoder first, then whichever H.264 encoder is present, then MPEG-4 Part 2.
// The result is null when the linked FFmpeg has none of them, and startWith reports that.
const AVCodec* videoEncoder() {
  if (const AVCodec* c = avcodec_find_encoder_by_name("libx264")) return c;
  if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_H264)) return c;
  return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

// One run from the source file to the fitted MPEG-4 file.
class VideoExport {
 public:
  // Only reads the source; the target is first touched in run. fitVideo relies on this split to
  // tell an unreadable source from a failed export. `item` is kept by reference and must outlive
  // the object.
  VideoExport(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to)
      : item_(item), to_(to) {
    input_ = openInput(source);
    decoder_ = openVideoDecoder(input_.get());
    int audio = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A missing sound track is not an error; every negative code becomes -1, which matches no
    // packet's stream index.
    audioIndex_ = audio >= 0 ? audio : -1;
  }

  // Meant to be called once per object. Packets go through decoder, filters and encoder to the
  // muxer, and each stage is emptied after it is fed, so the next send is not refused for a full
  // queue.
  void run() {
    openOutput();
    PacketRef packet = newPacket();
    FrameRef frame = newFrame();
    while (true) {
      int read = av_read_frame(input_.get(), packet.get());
      if (read == AVERROR_EOF) break;
      check(read, "read the video");
      if (packet->stream_index == decoder_.streamIndex) {
        check(avcodec_send_packet(decoder_.codec.get(), packet.get()), "decode the video");
        drainDecoder(frame.get());
      } else if (packet->stream_index == audioIndex_) {
        // The file header is written with the first video frame; sound that
        // comes before it waits.
        PacketRef sound = newPacket();
        av_packet_move_ref(sound.get(), packet.get());
        pendingSound_.push_back(std::move(sound));
        if (encoder_) writeSound();
      }
      av_packet_unref(packet.get());
    }
    // The stages are ended in the order the data flows, as each may still hold frames that the
    // next one needs. A null packet or frame is FFmpeg's signal for the end of input.
    check(avcodec_send_packet(decoder_.codec.get(), nullptr), "finish decoding");
    drainDecoder(frame.get());
    // Without any decoded frame there is no graph to end, and the test below reports the empty
    // video.
    if (graph_.source) {
      check(av_buffersrc_add_frame_flags(graph_.source, nullptr, 0), "finish the filters");
      drainFilters();
    }
    if (!encoder_) throw AvFailure{"the video has no frames"};
    // Sound can still be waiting here: a decoder that delays its output may give its first frame
    // only while it is being ended, after the last packet was read.
    writeSound();
    check(avcodec_send_frame(encoder_.get(), nullptr), "finish encoding");
    drainEncoder();
    check(av_write_trailer(output_.get()), "finish the file");
  }

 private:
  void openOutput() {
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, "mp4", to_.c_str()), "create the file");
    output_.reset(raw);
    videoOut_ = avformat_new_stream(output_.get(), nullptr);
    if (!videoOut_) throw std::bad_alloc();
    if (audioIndex_ >= 0) {
      const AVCodecParameters* params = input_->streams[audioIndex_]->codecpar;
      // The sound is copied without re-encoding, so MP4 must be able to hold its codec. The answer
      // is 1 for yes, 0 for no and negative for unknown; the last two are both refused, before the
      // target file is opened.
      if (avformat_query_codec(output_->oformat, params->codec_id, FF_COMPLIANCE_NORMAL) != 1)
        throw AvFailure{fmt::format("the sound ({}) cannot be kept in an MPEG-4 file",
                                    avcodec_get_name(params->codec_id))};
      audioOut_ = avformat_new_stream(output_.get(), nullptr);
      if (!audioOut_) throw std::bad_alloc();
      check(avcodec_parameters_copy(audioOut_->codecpar, params), "copy the sound");
      // The tag names the codec in the source container's own terms; zero lets the MP4 muxer pick
      // its own.
      audioOut_->codecpar->codec_tag = 0;
      audioOut_->time_base = input_->streams[audioIndex_]->time_base;
    }
    check(avio_open(&output_->pb, to_.c_str(), AVIO_FLAG_WRITE), "open the file");
  }

  // The filters and the encoder are made from the first decoded frame, whose
  // size and pixel format are what the decoder really gives.
  void startWith(const AVFrame* frame) {
    // A stored 1920x1080 picture with one quarter turn is 1080x1920 upright. The fit is computed
    // on that size, while the graph's source is given the stored size, because the turn happens
    // inside the chain.
    int turns = quarterTurns(decoder_.stream);
    int width = turns % 2 ? frame->height : frame->width;
    int height = turns % 2 ? frame->width : frame->height;
    std::string chain = uprightFilters(turns) + fitFilters(item_, width, height);
    graph_ = buildGraph(frame->width, frame->height, AVPixelFormat(frame->format),
                        decoder_.stream->time_base, frame->sample_aspect_ratio, chain,
                        AV_PIX_FMT_YUV420P);

    const AVCodec* codec = videoEncoder();
    if (!codec)
      throw CoreError(RpcErrorCode::internalError, "This computer cannot export the video.");
    // From here on a non-null `encoder_` tells run and drainDecoder that the export has started.
    // Any later failure in this method throws out of run, so code that sees it set can count on
    // the header being written.
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw std::bad_alloc();
    // Size and time base come from the configured sink, so the encoder matches what the filters
    // really deliver.
    encoder_->width = av_buffersink_get_w(graph_.sink);
    encoder_->height = av_buffersink_get_h(graph_.sink);
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    encoder_->time_base = av_buffersink_get_time_base(graph_.sink);
    AVRational rate = av_guess_frame_rate(input_.get(), decoder_.stream, nullptr);
    if (rate.num > 0 && rate.den > 0) encoder_->framerate = rate;
    // MP4 keeps the codec's setup data in the file header instead of in the stream, and the
    // encoder must know this before it is opened.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
      encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* raw = nullptr;
    if (std::string_view(codec->name) == "libx264") {
      av_dict_set(&raw, "preset", "medium", 0);
      av_dict_set(&raw, "crf", "18", 0);
    } else {
      // The fallback encoders get a fixed quantiser of 2, expressed in FFmpeg's lambda units, in
      // place of the crf setting.
      encoder_->flags |= AV_CODEC_FLAG_QSCALE;
      encoder_->global_quality = FF_QP2LAMBDA * 2;
    }
    std::unique_ptr<AVDictionary, DictFree> options(raw);
    int opened = avcodec_open2(encoder_.get(), codec, &raw);
    options.release();
    options.reset(raw);
    check(opened, "open the encoder");
    check(avcodec_parameters_from_context(videoOut_->codecpar, encoder_.get()),
          "describe the video");
    // Only a request: avformat_write_header may choose another time base. The writers therefore
    // rescale to the stream's value as it stands after the header.
    videoOut_->time_base = encoder_->time_base;

    AVDictionary* muxRaw = nullptr;
    // Moves the index to the front when the trailer is written, so playback can begin before the
    // whole file has arrived.
    av_dict_set(&muxRaw, "movflags", "+faststart", 0);
    std::unique_ptr<AVDictionary, DictFree> muxOptions(muxRaw);
    int written = avformat_write_header(output_.get(), &muxRaw);
    muxOptions.release();
    muxOptions.reset(muxRaw);
    check(written, "write the file header");
  }

  // Needs the header to be written, since `audioOut_->time_base` is final only then. With nothing
  // waiting it does nothing, so it may also be called for a video without sound.
  void writeSound() {
    for (PacketRef& sound : pendingSound_) {
      av_packet_rescale_ts(sound.get(), input_->streams[audioIndex_]->time_base,
                           audioOut_->time_base);
      sound->stream_index = audioOut_->index;
      // The byte position referred to the source file and means nothing in the new one.
      sound->pos = -1;
      // The muxer takes over the packet's data and holds it back as needed to interleave sound and
      // picture by time; only empty packets remain to be cleared.
      check(av_interleaved_write_frame(output_.get(), sound.get()), "write the sound");
    }
    pendingSound_.clear();
  }

  void drainDecoder(AVFrame* frame) {
    while (true) {
      int got = avcodec_receive_frame(decoder_.codec.get(), frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "decode the video");
      // Must come before the frame is pushed, as it creates the graph that receives it.
      if (!encoder_) startWith(frame);
      // Some containers lack presentation times on some frames; the decoder's best estimate fills
      // these in.
      frame->pts = frame->best_effort_timestamp;
      // With flags 0 the source takes over the frame's reference and leaves `frame` empty for the
      // next round.
      check(av_buffersrc_add_frame_flags(graph_.source, frame, 0), "filter the video");
      av_frame_unref(frame);
      drainFilters();
    }
  }

  void drainFilters() {
    FrameRef filtered = newFrame();
    while (true) {
      int got = av_buffersink_get_frame(graph_.sink, filtered.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "filter the video");
      // The frame still carries the picture type it had in the source, which an encoder may take
      // as an order. Clearing it lets the encoder place its own key frames.
      filtered->pict_type = AV_PICTURE_TYPE_NONE;
      check(avcodec_send_frame(encoder_.get(), filtered.get()), "encode the video");
      av_frame_unref(filtered.get());
      drainEncoder();
    }
  }

  void drainEncoder() {
    PacketRef packet = newPacket();
    while (true) {
      int got = avcodec_receive_packet(encoder_.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      check(got, "encode the video");
      av_packet_rescale_ts(packet.get(), encoder_->time_base, videoOut_->time_base);
      packet->stream_index = videoOut_->index;
      check(av_interleaved_write_frame(output_.get(), packet.get()), "write the video");
    }
  }

  // Members are destroyed from the bottom up, so the encoder, graph and output go before the
  // decoder and input. The raw stream pointers belong to `output_`.
  const FitItem& item_;
  std::filesystem::path to_;
  InputRef input_;
  Decoder decoder_;
  int audioIndex_ = -1;
  OutputRef output_;
  AVStream* videoOut_ = nullptr;
  AVStream* audioOut_ = nullptr;
  Graph graph_;
  CodecRef encoder_;
  std::vector<PacketRef> pendingSound_;
};

// Copies an RGBA frame into a bitmap, dropping the rows' padding.
Bitmap toBitmap(const AVFrame* frame) {
  // The width is widened to size_t first so that the product is not computed in int. FFmpeg may
  // pad rows: a 500 pixel row needs 2000 bytes, but its linesize can be larger.
  auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(frame->width) * frame->height * 4);
  for (int row = 0; row < frame->height; ++row)
    std::copy_n(frame->data[0] + size_t(row) * frame->linesize[0], size_t(frame->width) * 4,
                pixels->data() + size_t(row) * frame->width * 4);
  return Bitmap{frame->width, frame->height, std::move(pixels)};
}

}  // namespace

// Does not throw for unreadable files: the result keeps whatever was found before the failure. A
// file without a video track can still report its duration.
Probe probeVideo(const std::filesystem::path& file) {
  Probe result;
  try {
    InputRef input = openInput(file);
    if (input->duration != AV_NOPTS_VALUE && input->duration >= 0)
      result.duration = double(input->duration) / AV_TIME_BASE;
    int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return result;
    const AVStream* stream = input->streams[index];
    double width = stream->codecpar->width;
    double height = stream->codecpar->height;
    if (width < 1 || height < 1) return result;
    if (const int32_t* m = displayMatrix(stream)) {
      // The display matrix maps the stored picture onto the screen; its 2x2
      // part, in 16.16 fixed point, is applied to the size.
      double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
      // Entries 2 and 5 belong to the matrix's third column and are skipped. For a quarter turn
      // with a=0, b=1, c=-1, d=0, a stored 1920x1080 gives |-1080| by |1920|, so 1080x1920; the
      // absolute value removes the sign that turns and flips bring in.
      double shownWidth = std::fabs(width * a + height * c);
      double shownHeight = std::fabs(width * b + height * d);
      width = shownWidth;
      height = shownHeight;
    }
    result.width = std::llround(width);
    result.height = std::llround(height);
  } catch (const std::exception&) {
  } catch (const AvFailure&) {
  }
  return result;
}

void fitVideo(const std::filesystem::path& source, const FitItem& item,
              const std::filesystem::path& to) {
  if (!item.output)
    throw CoreError(RpcErrorCode::internalError, "The fit plan has no output size.");
  std::unique_ptr<VideoExport> run;
  try {
    // Opening and running are caught apart: a failure here blames the given file (invalidParams),
    // one in run is an export failure (internalError). CoreError and std::bad_alloc pass through
    // both handlers unchanged.
    run = std::make_unique<VideoExport>(source, item, to);
  } catch (const AvFailure&) {
    throw CoreError(
        RpcErrorCode::invalidParams,
        fmt::format("Cannot read the video {}.", Unicode::clip(source.filename().string())));
  }
  try {
    run->run();
  } catch (const AvFailure& failure) {
    throw CoreError(RpcErrorCode::internalError,
                    fmt::format("Could not export the video {}: {}.",
                                Unicode::clip(source.filename().string()), failure.what));
  }
}

std::optional<Bitmap> videoFrame(const std::filesystem::path& file, std::optional<int64_t> atMs,
                                 double maxPixel) {
  try {
    InputRef input = openInput(file);
    Decoder decoder = openVideoDecoder(input.get());
    AVStream* stream = decoder.stream;
    // Streams need not start at zero, so the wanted time is counted from the stream's own start.
    // With a 1/90000 time base, 1500 ms is 135000 units after it; negative or absent times mean
    // the start.
    int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    int64_t target = start + av_rescale_q(std::max<int64_t>(0, atMs.value_or(0)),
                                          AVRational{1, 1000}, stream->time_base);
    if (target > start) {
      // Seeks to a key frame at or before the target, since decoding cannot begin in between; the
      // loop then decodes forward to the target. The flush drops decoder state from before the
      // jump.
      check(av_seek_frame(input.get(), decoder.streamIndex, target, AVSEEK_FLAG_BACKWARD), "seek");
      avcodec_flush_buffers(decoder.codec.get());
    }
    // The first frame at or after the time, or the last one before the end.
    FrameRef chosen = newFrame();
    FrameRef frame = newFrame();
    PacketRef packet = newPacket();
    bool have = false, done = false, flushed = false;
    while (!done) {
      int got = avcodec_receive_frame(decoder.codec.get(), frame.get());
      if (got == AVERROR_EOF) break;
      // The decoder wants input. Packets are sent only in this state, so it always has room for
      // them; after the end was signalled, no more can follow.
      if (got == AVERROR(EAGAIN)) {
        if (flushed) break;
        int read = av_read_frame(input.get(), packet.get());
        if (read == AVERROR_EOF) {
          avcodec_send_packet(decoder.codec.get(), nullptr);
          flushed = true;
          continue;
        }
        check(read, "read");
        if (packet->stream_index == decoder.streamIndex)
          check(avcodec_send_packet(decoder.codec.get(), packet.get()), "decode");
        av_packet_unref(packet.get());
        continue;
      }
      check(got, "decode");
      // av_frame_move_ref overwrites its target without freeing it, so the previous candidate is
      // released first. Replacing it each round is what leaves the last frame in place when the
      // target lies past the end.
      av_frame_unref(chosen.get());
      av_frame_move_ref(chosen.get(), frame.get());
      have = true;
      // A frame without a timestamp cannot be compared with the target and is taken as it is.
      if (chosen->best_effort_timestamp == AV_NOPTS_VALUE ||
          chosen->best_effort_timestamp >= target)
        done = true;
    }
    if (!have) return std::nullopt;
    int bound = std::max(1, int(std::floor(maxPixel)));
    // Fits the picture into a square of `bound` without enlarging it: with 320, 1920x1080 becomes
    // 320x180, while 200x100 stays. The quotes keep the commas inside min() from being read as
    // separators between filters.
    std::string chain =
        uprightFilters(quarterTurns(stream)) +
        fmt::format(
            "scale=w='min(iw,{0})':h='min(ih,{0})':force_original_aspect_ratio=decrease,setsar=1",
            bound);
    Graph graph =
        buildGraph(chosen->width, chosen->height, AVPixelFormat(chosen->format), stream->time_base,
                   chosen->sample_aspect_ratio, chain, AV_PIX_FMT_RGBA);
    check(av_buffersrc_add_frame_flags(graph.source, chosen.get(), 0), "filter");
    // Ending the input right away makes the graph give out its single frame without waiting for
    // more.
    check(av_buffersrc_add_frame_flags(graph.source, nullptr, 0), "filter");
    FrameRef out = newFrame();
    check(av_buffersink_get_frame(graph.sink, out.get()), "filter");
    return toBitmap(out.get());
  } catch (const std::exception&) {
    return std::nullopt;
  } catch (const AvFailure&) {
    return std::nullopt;
  }
}

bool readsAsVideo(const std::filesystem::path& file) {
  // Opening reads the container's header and the stream information reads a
  // bounded start of the file (FFmpeg's probe size), never the whole clip.
  try {
    InputRef input = openInput(file);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    // A track can be listed although its picture size was never found; such a file is not accepted
    // as a video.
    const AVCodecParameters* codec = input->streams[index]->codecpar;
    return codec->width > 0 && codec->height > 0;
  } catch (const std::exception&) {
    return false;
  } catch (const AvFailure&) {
    return false;
  }
}

}  // namespace larkwell::MediaFitter::codecs
