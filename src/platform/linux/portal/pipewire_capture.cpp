#include "platform/linux/portal/pipewire_capture.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <mutex>

#include "platform/linux/d3d/capture_clock.h"
#include "platform/linux/d3d/capture_descriptions.h"
#include "platform/linux/d3d/damage_rects.h"
#include "platform/linux/d3d/frame_copy.h"

namespace platform::portal {

namespace {

// Room for a pointer image up to 384 × 384: GNOME sends no pointer
// metadata at all to a consumer that allows less than its largest cursor.
constexpr int kLargestPointer = 384;

constexpr std::int32_t pointerMetaSize(int width, int height) {
    return static_cast<std::int32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
                                     static_cast<std::size_t>(width) * height * 4);
}

// Where the blue, green, red and alpha bytes of a pixel lie, for the
// formats we read.
using Layout = dxgi::ChannelOrder;
bool layoutOf(std::uint32_t format, Layout& out) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx: out = {0, 1, 2, -1}; return true;
        case SPA_VIDEO_FORMAT_BGRA: out = {0, 1, 2, 3}; return true;
        case SPA_VIDEO_FORMAT_RGBx: out = {2, 1, 0, -1}; return true;
        case SPA_VIDEO_FORMAT_RGBA: out = {2, 1, 0, 3}; return true;
        case SPA_VIDEO_FORMAT_xRGB: out = {3, 2, 1, -1}; return true;
        case SPA_VIDEO_FORMAT_ARGB: out = {3, 2, 1, 0}; return true;
        case SPA_VIDEO_FORMAT_ABGR: out = {1, 2, 3, 0}; return true;
        default: return false;
    }
}

void onceInit() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

bool pipeWireReachable() {
    onceInit();
    pw_loop* loop = pw_loop_new(nullptr);
    if (loop == nullptr) return false;
    pw_context* context = pw_context_new(loop, nullptr, 0);
    pw_core* core = context != nullptr ? pw_context_connect(context, nullptr, 0) : nullptr;
    bool reachable = core != nullptr;
    if (core != nullptr) pw_core_disconnect(core);
    if (context != nullptr) pw_context_destroy(context);
    pw_loop_destroy(loop);
    return reachable;
}

struct PipeWireCapture::Hooks {
    spa_hook stream{};
    spa_hook core{};
    pw_stream_events streamEvents{};
    pw_core_events coreEvents{};
};

PipeWireCapture::PipeWireCapture(PointerState& pointer) : pointer_(pointer) {}

PipeWireCapture::~PipeWireCapture() {
    if (stream_ != nullptr) pw_stream_destroy(stream_);
    if (core_ != nullptr) pw_core_disconnect(core_);
    if (context_ != nullptr) pw_context_destroy(context_);
    if (loop_ != nullptr) {
        pw_loop_leave(loop_);
        pw_loop_destroy(loop_);
    }
    if (frame_ != nullptr) frame_->Release();
}

bool PipeWireCapture::open(int fd, std::uint32_t node) {
    onceInit();
    loop_ = pw_loop_new(nullptr);
    if (loop_ == nullptr) {
        if (fd >= 0) close(fd);
        return false;
    }
    pw_loop_enter(loop_);
    context_ = pw_context_new(loop_, nullptr, 0);
    if (context_ == nullptr) {
        if (fd >= 0) close(fd);
        return false;
    }
    core_ = fd >= 0 ? pw_context_connect_fd(context_, fd, nullptr, 0) : pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) return false;

    hooks_ = std::make_unique<Hooks>();
    hooks_->coreEvents.version = PW_VERSION_CORE_EVENTS;
    hooks_->coreEvents.error = [](void* data, std::uint32_t id, int, int, const char*) {
        // An error on the core object itself means the connection is gone.
        if (id == PW_ID_CORE) static_cast<PipeWireCapture*>(data)->broken_ = true;
    };
    pw_core_add_listener(core_, &hooks_->core, &hooks_->coreEvents, this);

    stream_ = pw_stream_new(core_, "vym-sender",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (stream_ == nullptr) return false;
    hooks_->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    hooks_->streamEvents.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
        static_cast<PipeWireCapture*>(data)->onState(state);
    };
    hooks_->streamEvents.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param != nullptr) static_cast<PipeWireCapture*>(data)->onFormat(param);
    };
    hooks_->streamEvents.process = [](void* data) { static_cast<PipeWireCapture*>(data)->onProcess(); };
    pw_stream_add_listener(stream_, &hooks_->stream, &hooks_->streamEvents, this);

    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    spa_rectangle size = SPA_RECTANGLE(1920, 1080);
    spa_rectangle minSize = SPA_RECTANGLE(1, 1);
    spa_rectangle maxSize = SPA_RECTANGLE(16384, 16384);
    if (askedWidth_ > 0 && askedHeight_ > 0) {
        size = SPA_RECTANGLE(static_cast<std::uint32_t>(askedWidth_), static_cast<std::uint32_t>(askedHeight_));
        minSize = size;
        maxSize = size;
    }
    spa_fraction rate = SPA_FRACTION(0, 1);
    spa_fraction minRate = SPA_FRACTION(0, 1);
    spa_fraction maxRate = SPA_FRACTION(1000, 1);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(6, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
    int connected = pw_stream_connect(
        stream_, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    return connected == 0 && !broken_;
}

void PipeWireCapture::onState(int state) {
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        broken_ = true;
        wakeUp_ = true;
    }
}

void PipeWireCapture::onFormat(const spa_pod* param) {
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    int width = static_cast<int>(info.size.width);
    int height = static_cast<int>(info.size.height);
    if (frame_ != nullptr && (width != width_ || height != height_)) {
        // This duplication's texture and description no longer fit.
        broken_ = true;
        wakeUp_ = true;
        return;
    }
    format_ = info.format;
    width_ = width;
    height_ = height;
    if (frame_ == nullptr) {
        D3D11_TEXTURE2D_DESC desc = dxgi::frameTextureDesc(width, height);
        frame_ = d3d::Texture::create(desc, nullptr);
        if (frame_ == nullptr) {
            broken_ = true;
            return;
        }
    }

    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[4];
    params[0] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                                   SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoDamage),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(static_cast<int>(sizeof(spa_meta_region) * dxgi::kMaxDamageRects),
                                 static_cast<int>(sizeof(spa_meta_region)),
                                 static_cast<int>(sizeof(spa_meta_region) * dxgi::kMaxDamageRects))));
    params[3] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                   SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
                                   SPA_POD_CHOICE_RANGE_Int(pointerMetaSize(64, 64), pointerMetaSize(1, 1),
                                                            pointerMetaSize(kLargestPointer, kLargestPointer))));
    pw_stream_update_params(stream_, params, 4);
}

void PipeWireCapture::onProcess() {
    while (pw_buffer* b = pw_stream_dequeue_buffer(stream_)) {
        take(b->buffer);
        pw_stream_queue_buffer(stream_, b);
    }
}

void PipeWireCapture::take(spa_buffer* buffer) {
    takePointer(buffer);
    if (frame_ == nullptr || buffer->n_datas < 1) return;
    auto* header =
        static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) return;
    const spa_data& d = buffer->datas[0];
    // A buffer without pixels carries only pointer news.
    if (d.data == nullptr || d.chunk == nullptr || d.chunk->size == 0 ||
        (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0)
        return;
    int stride = d.chunk->stride > 0 ? d.chunk->stride : width_ * 4;
    std::size_t offset = d.maxsize != 0 ? d.chunk->offset % d.maxsize : 0;
    if (offset + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_) > d.maxsize) return;

    std::vector<RECT> parts;
    if (spa_meta* damage = spa_buffer_find_meta(buffer, SPA_META_VideoDamage)) {
        spa_meta_region* region;
        spa_meta_for_each(region, damage) {
            if (!spa_meta_region_is_valid(region)) break;
            RECT r{region->region.position.x, region->region.position.y,
                   region->region.position.x + static_cast<LONG>(region->region.size.width),
                   region->region.position.y + static_cast<LONG>(region->region.size.height)};
            if (dxgi::clipToFrame(r, width_, height_)) parts.push_back(r);
        }
    }
    // No damage metadata (GNOME before 45), or none usable: the whole frame.
    if (parts.empty()) parts.push_back(RECT{0, 0, width_, height_});
    copyFrame(static_cast<const std::uint8_t*>(d.data) + offset, stride, parts);
    frameArrived = true;
    wakeUp_ = true;
}

void PipeWireCapture::copyFrame(const std::uint8_t* pixels, int stride, const std::vector<RECT>& parts) {
    Layout l{};
    if (!layoutOf(format_, l)) return;
    for (const RECT& r : parts) dxgi::copyIntoFrame(*frame_, pixels, stride, r, l, false);
}

void PipeWireCapture::takePointer(spa_buffer* buffer) {
    auto* meta =
        static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (meta == nullptr || !spa_meta_cursor_is_valid(meta)) return;
    bool moved = !pointer_.known || meta->position.x != pointer_.x || meta->position.y != pointer_.y;
    pointer_.known = true;
    pointer_.x = meta->position.x;
    pointer_.y = meta->position.y;
    bool reshaped = false;
    if (meta->bitmap_offset >= sizeof(spa_meta_cursor)) {
        auto* bitmap = SPA_PTROFF(meta, meta->bitmap_offset, spa_meta_bitmap);
        Layout l{};
        if (bitmap->offset == 0) {
            // An empty image: the pointer is hidden.
            reshaped = pointer_.visible;
            pointer_.visible = false;
        } else if (bitmap->offset >= sizeof(spa_meta_bitmap) && layoutOf(bitmap->format, l) && l.a >= 0) {
            int w = static_cast<int>(bitmap->size.width);
            int h = static_cast<int>(bitmap->size.height);
            int stride = bitmap->stride > 0 ? bitmap->stride : w * 4;
            const auto* pixels = SPA_PTROFF(bitmap, bitmap->offset, const std::uint8_t);
            cursor::Image& image = pointer_.image;
            image.serial = nextSerial_++;
            image.width = w;
            image.height = h;
            image.hotX = meta->hotspot.x;
            image.hotY = meta->hotspot.y;
            image.argb.resize(static_cast<std::size_t>(w) * h);
            // The compositor's pointer images are premultiplied, as GDI's are.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* p =
                        pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
                    image.argb[static_cast<std::size_t>(y) * w + x] = (std::uint32_t{p[l.a]} << 24) |
                                                                      (std::uint32_t{p[l.r]} << 16) |
                                                                      (std::uint32_t{p[l.g]} << 8) | p[l.b];
                }
            pointer_.visible = w > 0 && h > 0;
            reshaped = true;
        }
    }
    if (moved || reshaped) {
        pointerChanged = true;
        wakeUp_ = true;
    }
}

void PipeWireCapture::wait(int ms) {
    if (loop_ == nullptr) return;
    wakeUp_ = false;
    // One pass handles what is there; later passes wait for more.
    pw_loop_iterate(loop_, 0);
    const std::int64_t start = dxgi::monotonicMs();
    while (!wakeUp_ && !broken_) {
        std::int64_t elapsed = dxgi::monotonicMs() - start;
        if (elapsed >= ms) break;
        pw_loop_iterate(loop_, static_cast<int>(ms - elapsed));
    }
}

}  // namespace platform::portal
