// File > Open: a 512x512 BMP, JPEG or uncompressed 24-bit TGA becomes the
// loaded picture, top row first; anything else is refused. A picture given
// on the command line (Open with, a file dropped on the program's icon) or
// dropped on the window goes the same way.
#include <algorithm>
#include <climits>

#include "core/image.h"
#include "core/platform/error.h"
#include "core/picture_rule.h"
#include "core/platform/platform.h"
#include "core/program.h"
#include "core/scaling.h"
#include "inserter/vellix.h"
#include "inserter/view.h"

namespace vellix {

namespace {
const char* const kUnreadable = "This picture file can't be read!";

void Refuse(const std::string& message) {
    core::Say(message);
    LoadedImage.BitsPerPixel = 0;
    plat::ClearPicture(view::Picture1());
}

// A picture of another size, refused by the size its header declares, before
// anything of it is decoded, drawn or allocated.
void RefuseSize(std::int64_t width, std::int64_t height) {
    core::Say("Skin file isn't 512x512!");
    LoadedImage.Pixels.clear();
    LoadedImage.Width = std::int32_t(std::clamp<std::int64_t>(width, INT32_MIN, INT32_MAX));
    LoadedImage.Height = std::int32_t(std::clamp<std::int64_t>(height, INT32_MIN, INT32_MAX));
    LoadedImage.BitsPerPixel = 0;
    plat::ClearPicture(view::Picture1());
}

constexpr int kSkinSide = 512;

std::string Kind(const std::string& path) {
    std::string kind = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : kind)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return kind;
}
}  // namespace

void FileOpen() {
    view::OpenDialogSettings settings;
    settings.title = "Open 512x512 Skin";
    settings.filter =
        "All Formats|*.bmp;*.tga;*.jpg|*.bmp Windows Bitmap|*.bmp|*.jpg Jpeg File|*.jpg|*.tga Targa "
        "File|*.tga";
    settings.defaultExtension = "*.bmp;*.tga;*.jpg";
    settings.flags = 6148;  // OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST
    std::string path;
    if (!view::ShowOpenDialog(settings, path)) return;  // cancelled: nothing changes
    OpenPicture(path);
}

void OpenPictureFromCommandLine(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && !arguments[0].empty()) OpenPicture(arguments[0]);
}

void OpenPicture(const std::string& path) {
    const std::string kind = Kind(path);
    plat::PictureBox& box = view::Picture1();
    if (kind == "JPG" || kind == "BMP") {
        // The loader reads BMP and JPEG files, known by their content; the
        // size their header declares, read as the decoders read it, decides
        // before anything is decoded.
        std::vector<std::uint8_t> bytes;
        std::int64_t width = 0, height = 0;
        try {
            bytes = core::ReadPictureFile(path);
        } catch (const core::Error&) {
            Refuse(kUnreadable);
            return;
        }
        if (!core::DeclaredPictureSize(bytes.data(), bytes.size(), width, height)) {
            Refuse(kUnreadable);
            return;
        }
        if (width != kSkinSide || height != kSkinSide) {
            RefuseSize(width, height);
            return;
        }
        // A file the rule or the decoder refuses is refused like any wrong picture.
        try {
            core::LoadPicture(box, bytes);
        } catch (const core::Error&) {
            Refuse(kUnreadable);
            return;
        }
        core::CaptureImage(box, LoadedImage);
        core::FlipImage(LoadedImage);
    } else if (kind == "TGA") {
        core::TgaHeader header;
        try {
            if (!core::ReadTgaHeader(path, header) || header.ImageType != 2 || header.BitsPerPixel != 24) {
                Refuse("Targa file must be 24-bit Uncompressed!");
                return;
            }
        } catch (const core::Error&) {
            Refuse(kUnreadable);
            return;
        }
        // A picture of another size is refused before any of it is read.
        if (header.Width != kSkinSide || header.Height != kSkinSide) {
            RefuseSize(header.Width, header.Height);
            return;
        }
        try {
            core::LoadTGA(path, LoadedImage);
        } catch (const core::Error&) {
            Refuse(kUnreadable);
            return;
        }
        plat::ResizeBox(box, LoadedImage.Width, LoadedImage.Height);
        RefreshPicture();
    } else {
        Refuse("Unsupported format!");
        return;
    }

    if (plat::BoxInnerWidth(box) == kSkinSide && plat::BoxInnerHeight(box) == kSkinSide) {
        RefreshPicture();
        WorkImage = LoadedImage;
        view::SetStatus("Texture Loaded ready to insert");
        return;
    }
    // A loader that made the picture another size than its header declares.
    RefuseSize(plat::BoxInnerWidth(box), plat::BoxInnerHeight(box));
}

}  // namespace vellix
