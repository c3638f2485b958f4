/*
 * Cuts received bytes into pictures, either at a fixed trailer or at a pause that the caller
 * detects. Both splitters append in feed and remember when the first buffered byte arrived. One
 * feed can complete several pictures, so next is meant to be called until it returns false.
 */
#include "stream_splitter.h"

#include <algorithm>
#include <cstring>

namespace receiver {

bool readCaptureTime(const unsigned char* p, std::uint64_t& microseconds) {
    if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 1 || p[4] != 0x0C || p[21] != 0xFF || p[22] != 0x80)
        return false;
    std::uint64_t value = 0;
    for (int i = 0; i < 16; ++i) {
        unsigned char b = p[5 + i];
        if (b < 0xA0 || b > 0xAF) return false;
        // Each byte carries four bits, highest first: a tail of A1 A2 after A0 bytes gives 0x12,
        // or 18. Sixteen of them fill the 64 bits exactly.
        value = (value << 4) | (b - 0xA0u);
    }
    microseconds = value;
    return true;
}

void TrailerSplitter::feed(const unsigned char* data, std::size_t size, std::int64_t nowUs) {
    if (size == 0) return;
    if (pending() == 0) firstByteUs_ = nowUs;
    lastFeedUs_ = nowUs;
    // Drop consumed bytes before growing, so the buffer holds about one picture.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        // Waiting until half is consumed means no more bytes are moved than dropped. searched_
        // counts from start_, so it stays valid.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

bool TrailerSplitter::next(Picture& out) {
    const unsigned char* begin = buffer_.data() + start_;
    const unsigned char* end = buffer_.data() + buffer_.size();
    // Resume a little before the end of what was searched, in case the
    // trailer straddles two reads.
    std::size_t from = searched_ > sizeof(kTrailer) ? searched_ - sizeof(kTrailer) : 0;
    // After 100 bytes searched in vain, the next search starts at 87.
    const unsigned char* hit =
        std::search(begin + std::min(from, pending()), end, kTrailer, kTrailer + sizeof(kTrailer));
    if (hit == end) {
        searched_ = pending();
        return false;
    }
    std::size_t length = static_cast<std::size_t>(hit - begin);
    out.bytes.assign(begin, hit);
    out.firstByteUs = firstByteUs_;
    // The length test comes first, so a short picture is never read before its beginning.
    out.hasCaptureTime = length >= kTimeNalSize && readCaptureTime(hit - kTimeNalSize, out.captureUs);
    start_ += length + sizeof(kTrailer);
    searched_ = 0;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else {
        // The leftover bytes belong to the next picture and are dated by the latest feed.
        firstByteUs_ = lastFeedUs_;
    }
    return true;
}

void PauseSplitter::feed(const unsigned char* data, std::size_t size, std::int64_t nowUs) {
    if (size == 0) return;
    if (buffer_.empty()) firstByteUs_ = nowUs;
    buffer_.insert(buffer_.end(), data, data + size);
}

bool PauseSplitter::takeAll(std::vector<unsigned char>& out, std::int64_t& firstByteUs) {
    if (buffer_.empty()) return false;
    // The swap avoids a copy; the clear then discards whatever the caller's vector held.
    out.swap(buffer_);
    firstByteUs = firstByteUs_;
    buffer_.clear();
    return true;
}

}  // namespace receiver
