// File > Open of Vellix on any bytes, through the decode path the programs
// ship: the size rule and the header's declared size, the core's decoders
// (JPEG by the libjpeg-turbo compiled into the programs, BMP by the core's
// own reader), the TGA reader, the capture and the flip. A BMP or JPEG
// (known by its content) is opened as "picture.jpg", anything else as
// "picture.tga". The file is either refused with one of File > Open's
// messages, leaving no picture loaded, or becomes the 512x512 picture the
// preview shows; in either case it costs what a 512x512 picture costs at
// most. And the rule refuses nothing good: a file the decoder alone reads
// as 512x512 without a warning is one the rule lets through at that size.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/decoders.h"
#include "core/image.h"
#include "core/picture_rule.h"
#include "core/platform/portable.h"
#include "core/program.h"
#include "core/scaling.h"
#include "fuzz/fuzz.h"
#include "inserter/vellix.h"
#include "inserter/view.h"
#include "inserter/view_portable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool loaderKind = core::picture_rule::IsBmp(data, size) || core::picture_rule::IsJpeg(data, size);
    const std::string path = fuzz::Scratch() + (loaderKind ? "/picture.jpg" : "/picture.tga");
    fuzz::WriteFile(path, {data, size});
    plat::portable::Reset();
    vellix::portable_view::Reset();
    vellix::ResetState();
    vellix::portable_view::DialogChoices.push_back(path);
    FUZZ_CHECK(core::RunCommand(vellix::FileOpen));

    // A picture the programs loaded passed the rule; one they refused is
    // decoded alone once more, to hold the rule to the decoder.
    if (loaderKind && vellix::LoadedImage.BitsPerPixel == 0) {
        core::DecodedPicture alone;
        if (core::DecodePictureBytes(data, size, 512, 512, alone) && alone.Warnings == 0) {
            std::int64_t width = 0, height = 0;
            FUZZ_CHECK(core::DeclaredPictureSize(data, size, width, height) && width == 512 && height == 512);
            // Except what the rule refuses on purpose: a scan without data,
            // and an arithmetic-coded file that ends inside its data (the
            // arithmetic decoder reads zeros there without a word), and a
            // file larger than a picture takes.
            core::picture_rule::JpegLayout layout;
            const bool walked =
                core::picture_rule::IsJpeg(data, size) && core::picture_rule::JpegWalk(data, size).Read(layout);
            const bool onPurpose = (walked && (layout.emptyScan || (layout.arithmetic && layout.endsInData))) ||
                                   size > core::kMaxPictureFileBytes;
            if (!onPurpose) {
                FUZZ_CHECK(core::PictureFitsLoader(data, size));
                FUZZ_CHECK(vellix::LoadedImage.BitsPerPixel == 24);
            }
        }
    }

    const auto& messages = plat::portable::Messages();
    if (vellix::LoadedImage.BitsPerPixel == 0) {
        FUZZ_CHECK(messages.size() == 1);
        const std::string& text = messages[0].text;
        FUZZ_CHECK(text == "Skin file isn't 512x512!" || text == "This picture file can't be read!" ||
                   text == "Targa file must be 24-bit Uncompressed!");
        FUZZ_CHECK(!plat::portable::HasPicture(vellix::view::Picture1()));
        return 0;
    }
    FUZZ_CHECK(messages.empty());
    const core::ImageBuffer& image = vellix::LoadedImage;
    FUZZ_CHECK(image.Width == 512 && image.Height == 512 && image.BitsPerPixel == 24);
    FUZZ_CHECK(image.Pixels.size() == 512u * 512u * 3u);
    FUZZ_CHECK(vellix::WorkImage.Pixels == image.Pixels);
    FUZZ_CHECK(vellix::portable_view::StatusText == "Texture Loaded ready to insert");

    // The preview shows the loaded picture, top row at the top: captured and
    // flipped, it is the picture again.
    core::ImageBuffer shown;
    core::CaptureImage(vellix::view::Picture1(), shown);
    core::FlipImage(shown);
    FUZZ_CHECK(shown.Pixels == image.Pixels);
    return 0;
}
