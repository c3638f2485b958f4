// The record of written areas asked from another thread while the writer
// records: the constant-macroblock marker asks from an encoder's thread
// while the main thread converts. The history must never be seen half
// changed (ThreadSanitizer's run shows a race here), and what the reader is
// told is always a known list or "not known", never areas outside the
// texture.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/com_ptr.h"
#include "convert/nv12_descriptions.h"
#include "platform/linux/d3d/texture.h"

namespace {

using platform::d3d::Area;

TEST(WrittenAreas, AReaderOnAnotherThreadSeesWholeRecordsWhileTheWriterRecords) {
    CP<platform::d3d::Texture> t;
    t.attach(platform::d3d::Texture::create(nv12TextureDesc(640, 480, D3D11_USAGE_DEFAULT, 0, 0), nullptr));
    ASSERT_NE(t.get(), nullptr);
    const UINT rows = t->storageRows();
    std::atomic<bool> done{false};
    std::atomic<int> outside{0};
    std::thread reader([&] {
        std::vector<Area> areas;
        while (!done.load()) {
            const std::uint64_t version = t->version();
            if (!t->areasWrittenSince(version > 20 ? version - 20 : 0, areas)) continue;
            for (const Area& a : areas)
                if (a.right > 640 || a.bottom > rows || a.left >= a.right || a.top >= a.bottom) ++outside;
        }
    });
    for (UINT i = 0; i < 20000; ++i) {
        const UINT x = (i * 37) % 600, y = (i * 53) % (rows - 8);
        t->noteWritten(Area{x, y, x + 40, y + 8});
        // Now and then a write that says nothing, which starts the history
        // again under the reader.
        if (i % 500 == 0) t->writableRow(0);
    }
    done = true;
    reader.join();
    EXPECT_EQ(outside.load(), 0);
}

}  // namespace
