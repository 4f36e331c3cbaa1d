/*
 * Loads a picture file into a fresh picture box, then returns the box's captured pixels with their
 * rows flipped.
 */
#include "tests/support/picture.h"

#include "core/scaling.h"

namespace testsupport {

core::ImageBuffer Captured(const std::string& path) {
    plat::PictureBox box;
    core::LoadPictureFile(box, path);
    core::ImageBuffer image;
    core::CaptureImage(box, image);
    core::FlipImage(image);
    return image;
}

}  // namespace testsupport
