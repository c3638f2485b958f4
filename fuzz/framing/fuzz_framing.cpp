// Arbitrary encoder output through the assembly of a picture unit: no read
// or write outside the buffers (the sanitizers tell), and the unit equal to
// the one a plain, slow reading of the rules gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/picture_unit.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes referenceUnit(const Bytes& in, const Bytes& header, std::uint64_t us) {
    Bytes picture;
    if (in.size() >= 4) {
        bool annexB =
            (in[0] == 0 && in[1] == 0 && in[2] == 1) || (in[0] == 0 && in[1] == 0 && in[2] == 0 && in[3] == 1);
        if (annexB) {
            picture = in;
        } else {
            size_t at = 0;
            while (true) {
                std::uint64_t length =
                    (std::uint64_t{in[at]} << 24) | (in[at + 1] << 16) | (in[at + 2] << 8) | in[at + 3];
                if (length == 0 || at + 4 + length > in.size()) break;
                picture.insert(picture.end(), {0, 0, 0, 1});
                picture.insert(picture.end(), in.begin() + static_cast<long>(at + 4),
                               in.begin() + static_cast<long>(at + 4 + length));
                at += 4 + length;
                if (in.size() - at < 4) break;
            }
        }
    }
    bool idr = false, sps = false;
    if (picture.size() > 4) {
        for (size_t p = 0; p + 5 <= picture.size(); ++p) {
            size_t header = 0;
            if (picture[p] == 0 && picture[p + 1] == 0 && picture[p + 2] == 1) {
                header = p + 3;
            } else if (picture[p] == 0 && picture[p + 1] == 0 && picture[p + 2] == 0 && picture[p + 3] == 1) {
                header = p + 4;
            } else {
                continue;
            }
            int type = picture.at(header) & 0x1F;
            idr |= type == 5;
            sps |= type == 7;
        }
    }
    Bytes unit;
    if (idr && !sps) unit = header;
    unit.insert(unit.end(), picture.begin(), picture.end());
    unit.insert(unit.end(), {0, 0, 0, 1, 0x0C});
    for (int shift = 60; shift >= 0; shift -= 4)
        unit.push_back(static_cast<unsigned char>(0xA0 + ((us >> shift) & 0xF)));
    unit.insert(unit.end(), {0xFF, 0x80});
    unit.insert(unit.end(), kTrailer, kTrailer + sizeof(kTrailer));
    return unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says how long the parameter sets are, the next eight
    // give the capture time; the rest is the picture.
    if (size < 9) return 0;
    const std::size_t headerLength = data[0] % 32;
    std::uint64_t us = 0;
    std::memcpy(&us, data + 1, 8);
    data += 9;
    size -= 9;
    const std::size_t take = headerLength < size ? headerLength : size;
    const Bytes header(data, data + take);
    // The picture in a buffer of its own exact size, so a read past it is
    // caught.
    const Bytes picture(data + take, data + size);
    unsigned char* exact = static_cast<unsigned char*>(std::malloc(picture.size() + 1));
    if (!picture.empty()) std::memcpy(exact, picture.data(), picture.size());

    // A unit kept from a larger picture before, as in the program, and a
    // fresh one whose buffer is exactly as large as needed.
    static PictureUnit reused;
    PictureUnit fresh;
    const Bytes expected = referenceUnit(picture, header, us);
    for (PictureUnit* unit : {&reused, &fresh}) {
        unit->assemble(exact, picture.size(), header, us);
        if (unit->size() != expected.size() || std::memcmp(unit->data(), expected.data(), expected.size()) != 0)
            std::abort();
    }
    std::free(exact);
    return 0;
}
