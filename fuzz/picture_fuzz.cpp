// The picture loader (BMP by stb_image, JPEG by libjpeg-turbo, behind the
// size rule) and CaptureImage, on any bytes. A file is either refused with
// the "Invalid picture" error or becomes a picture within the loaders'
// limit; the capture holds the box's pixels, and flipping it twice changes
// nothing.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/image.h"
#include "core/platform/error.h"
#include "core/platform/picture_rule.h"
#include "core/platform/platform.h"
#include "core/platform/portable.h"
#include "core/scaling.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The loader goes by content, never by name: one name serves both kinds.
    const std::string path = fuzz::Scratch() + "/picture.jpg";
    fuzz::WriteFile(path, {data, size});
    plat::PictureBox box;
    try {
        plat::LoadPicture(box, path);
    } catch (const core::Error& e) {
        FUZZ_CHECK(e.number == core::err::InvalidPicture);
        FUZZ_CHECK(!plat::portable::HasPicture(box));
        return 0;
    }
    FUZZ_CHECK(core::PictureFitsLoader(data, size));
    const int width = plat::BoxInnerWidth(box), height = plat::BoxInnerHeight(box);
    FUZZ_CHECK(width > 0 && height > 0 && std::int64_t(width) * height <= core::kMaxPicturePixels);

    core::ImageBuffer image;
    core::CaptureImage(box, image);
    FUZZ_CHECK(image.Width == width && image.Height == height && image.BitsPerPixel == 24);
    const std::size_t rowBytes = std::size_t(width) * 3;
    FUZZ_CHECK(image.Pixels.size() == rowBytes * std::size_t(height));
    // Rows as the box holds them (bottom row first), without the padding.
    const plat::portable::BoxPixels dib = plat::portable::Pixels(box);
    const std::size_t stride = (rowBytes + 3) & ~std::size_t(3);
    for (std::size_t y : {std::size_t(0), std::size_t(height - 1)})
        FUZZ_CHECK(std::memcmp(image.Pixels.data() + y * rowBytes, dib.dib->data() + y * stride, rowBytes) == 0);

    // Copies of the largest pictures would only slow the search down.
    if (image.Pixels.size() > (std::size_t(1) << 22)) return 0;
    const std::vector<std::uint8_t> captured = image.Pixels;
    core::FlipImage(image);
    if (height > 1) FUZZ_CHECK(std::memcmp(image.Pixels.data(), captured.data() + (std::size_t(height) - 1) * rowBytes, rowBytes) == 0);
    core::FlipImage(image);
    FUZZ_CHECK(image.Pixels == captured);
    return 0;
}
