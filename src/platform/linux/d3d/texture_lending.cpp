// Copies that take a texture's storage instead of its bytes (texture.h).
#include <algorithm>
#include <cstring>

#include "platform/linux/d3d/texture.h"

namespace platform::d3d {

bool Texture::lends(const std::uint8_t* memory) const {
    return std::any_of(borrowers_.begin(), borrowers_.end(),
                       [memory](const Texture* borrower) { return borrower->memory_ == memory; });
}

void Texture::reclaim(const std::uint8_t* memory) {
    // Every write into a lender comes here (a row at a time, for some
    // writers), mostly to find nothing. From the back: takeOwnBytes takes
    // the borrower off the list, which moves only those already looked at.
    for (std::size_t i = borrowers_.size(); i-- > 0;)
        if (borrowers_[i]->memory_ == memory) borrowers_[i]->takeOwnBytes();
}

bool Texture::canBorrow(const Texture& from) const {
    // Only textures that the CPU never maps, so that no pointer handed out
    // can outlive the memory it points into, and only where both lay their
    // rows out alike.
    return from.lending_ && !lending_ && !from.isNv12() && !isNv12() && !storage_.empty() &&
           storage_.size() == from.bytes_ && pitch_ == from.pitch_ && desc_.Usage == D3D11_USAGE_DEFAULT &&
           desc_.CPUAccessFlags == 0 && !dcOut_ && !mapped;
}

void Texture::borrow(const Texture& from) {
    if (lender_ != &from) {
        if (lender_ != nullptr) std::erase(lender_->borrowers_, this);
        from.borrowers_.push_back(this);
        lender_ = &from;
    }
    memory_ = from.memory_;
}

void Texture::takeOwnBytes() {
    if (lender_ == nullptr) return;
    std::memcpy(storage_.data(), memory_, bytes_);
    memory_ = storage_.data();
    std::erase(lender_->borrowers_, this);
    lender_ = nullptr;
}

}  // namespace platform::d3d
