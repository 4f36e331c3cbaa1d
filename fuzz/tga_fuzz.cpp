// The TGA reader and the two picture operations every skin goes through, on
// any bytes: IsTGA24, LoadTGA, FlipImage and ResizeImage. A file that fails
// the test leaves the buffer untouched; a loaded picture has the size its
// header declares, every pixel where the image ID, the colour map and the
// origin bits put it (checked by a reader of this target's own), comes back unchanged when flipped twice, and scales
// to every size a skin is written at.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/platform/error.h"
#include "core/picture_rule.h"
#include "core/scaling.h"
#include "core/skins.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::Scratch() + "/picture.tga";
    fuzz::WriteFile(path, {data, size});
    const bool passes = core::IsTGA24(path);
    // A short file declaring a large picture is read as that many zero rows:
    // the same loop as any other row, at the cost of the whole buffer. The
    // search skips them to keep its pace; the unit tests load one.
    if (passes) {
        const std::int64_t declared = std::int64_t(core::GetI16(data + 12)) * core::GetI16(data + 14) * 3;
        if (declared > (std::int64_t(4) << 20) && declared > std::int64_t(size)) return 0;
    }
    core::ImageBuffer image;
    image.Width = -7;  // a marker LoadTGA must leave alone when it refuses
    core::LoadTGA(path, image);
    if (image.BitsPerPixel == 0) {
        FUZZ_CHECK(image.Width == -7 && image.Pixels.empty());
        if (passes) {  // refused only for a size no loader takes
            const std::int64_t w = core::GetI16(data + 12), h = core::GetI16(data + 14);
            FUZZ_CHECK(!core::picture_rule::SizeFits(w, h));
        }
        return 0;
    }
    FUZZ_CHECK(passes);
    FUZZ_CHECK(image.BitsPerPixel == 24 && image.Width > 0 && image.Height > 0);
    FUZZ_CHECK(image.Width == core::GetI16(data + 12) && image.Height == core::GetI16(data + 14));
    FUZZ_CHECK(image.Pixels.size() == std::size_t(image.Width) * std::size_t(image.Height) * 3);

    // Every pixel, read here on its own: picture row y is the file's stored
    // row y when the origin is at the top, else row Height - 1 - y; its
    // pixels run the other way when the origin is at the right. The pixels
    // follow the image ID and any colour map; bytes the file lacks read as 0.
    const std::size_t rowBytes = std::size_t(image.Width) * 3, width = std::size_t(image.Width),
                      height = std::size_t(image.Height);
    const std::uint8_t descriptor = data[17];
    std::size_t pixelsAt = core::kTgaHeaderBytes + data[0];
    if (data[1] == 1) pixelsAt += std::size_t(core::GetU16(data + 5)) * ((data[7] + 7u) / 8u);
    std::vector<std::uint8_t> expected(image.Pixels.size());
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t storedRow = (descriptor & 0x20) ? y : height - 1 - y;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t storedColumn = (descriptor & 0x10) ? width - 1 - x : x;
            const std::size_t at = pixelsAt + storedRow * rowBytes + storedColumn * 3;
            for (std::size_t c = 0; c < 3; ++c)
                expected[(y * width + x) * 3 + c] = at + c < size ? data[at + c] : 0;
        }
    }
    FUZZ_CHECK(image.Pixels == expected);

    // The operations below copy the picture several times: on the largest
    // pictures that would only slow the search down, not reach new code.
    if (image.Pixels.size() > (std::size_t(1) << 22)) return 0;
    const core::ImageBuffer loaded = image;
    core::FlipImage(image);
    core::FlipImage(image);
    FUZZ_CHECK(image.Pixels == loaded.Pixels);

    for (int side : {core::MipSide(5), core::kLobbySide}) {
        core::ImageBuffer scaled = loaded;
        core::ResizeImage(scaled, side, side);
        FUZZ_CHECK(scaled.Width == side && scaled.Height == side);
        FUZZ_CHECK(scaled.Pixels.size() == std::size_t(side * side * 3));
    }
    // Enlarging copies source pixels only: the top-left pixel stays.
    core::ImageBuffer grown = loaded;
    core::ResizeImage(grown, 3, 2);
    FUZZ_CHECK(grown.Pixels.size() == 18 && std::equal(grown.Pixels.begin(), grown.Pixels.begin() + 3, loaded.Pixels.begin()));
    return 0;
}
