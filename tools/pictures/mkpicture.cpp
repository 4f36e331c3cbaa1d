// mkpicture: writes 512x512 pictures for tests and the demo.
//   mkpicture blocks OUT.(jpg|bmp)   four flat colour blocks (the picture-loader tests)
//   mkpicture pattern OUT.(jpg|bmp)  every pixel distinct: blue x, green y, red x^y
//   mkpicture pattern-noend OUT.jpg  the pattern without its final end marker
//   mkpicture progressive-noend OUT.jpg  the same, coded progressively
//   mkpicture blocks-stray OUT.jpg   the blocks with stray bytes before a marker
//   mkpicture blocks-app1 OUT.jpg    the blocks behind an APP1 segment of length 0
//                                    (both read by JPEG decoders, with a warning)
// and hostile files that a decoder would spend seconds or memory on:
//   mkpicture repeated baseline|extended|arithmetic grey|ycc SCANS OUT.jpg
//       a sequential frame whose coefficients are all the largest there
//       are, its last scan repeated until the file has SCANS scans (a
//       component coded again and again)
//   mkpicture padded-jpeg OUT.jpg    the pattern behind empty comment segments, 64 MiB in all
//   mkpicture padded-bmp OUT.bmp     the pattern with 64 MiB of zeros behind its rows
//   mkpicture hostile-blob OUT.blb   a placeholder pack whose every piece is a
//                                    repeated arithmetic file of 100 scans
#include <cstdio>
#include <cstdlib>
#include <string>

#include "patcher/placeholders.h"
#include "tools/pictures/hostile.h"
#include "tools/pictures/jpegwrite.h"

namespace {

// A sequential frame of the largest coefficients, a component coded again
// until the file has scans scans.
std::vector<std::uint8_t> Repeated(const std::string& coding, bool ycc, int scans) {
    std::vector<pictures::JpegScan> script;
    if (ycc)
        for (int c = 0; c < 3; ++c) script.push_back({{c}});  // one component a scan: Y, Cb, Cr
    auto bytes = pictures::EncodeLargestCoefficients(ycc ? 3 : 1, false, coding == "arithmetic", script);
    if (coding == "extended") bytes = pictures::WithBand(bytes, 0xC1, 0, 63);
    const int first = ycc ? 3 : 1;
    return scans > first ? pictures::WithScansRepeated(bytes, scans - first) : bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "repeated" && argc == 6) {
        return pictures::WriteFile(argv[5], Repeated(argv[2], std::string(argv[3]) == "ycc", std::atoi(argv[4]))) ? 0 : 1;
    }
    if (kind == "hostile-blob" && argc == 3) {
        const auto piece = Repeated("arithmetic", false, 100);
        std::vector<std::uint8_t> pack;
        for (int p = 1; p <= 29; ++p) {
            std::vector<std::uint8_t> bytes = piece;
            bytes.resize(morrent::PieceLength(p), 0);  // zeros behind the end marker
            pack.insert(pack.end(), bytes.begin(), bytes.end());
        }
        return pictures::WriteFile(argv[2], pack) ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkpicture blocks|blocks-stray|blocks-app1|pattern|pattern-noend|progressive-noend|\n"
                             "                 padded-jpeg|padded-bmp OUT\n"
                             "       mkpicture repeated baseline|extended|arithmetic grey|ycc SCANS OUT.jpg\n"
                             "       mkpicture hostile-blob OUT.blb\n");
        return 2;
    }
    const std::string out = argv[2];
    std::vector<std::uint8_t> rgb(512 * 512 * 3);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            std::uint8_t* p = rgb.data() + (std::size_t(y) * 512 + std::size_t(x)) * 3;
            if (kind.rfind("blocks", 0) == 0) {
                p[0] = x < 256 ? 200 : 20;
                p[1] = y < 256 ? 100 : 180;
                p[2] = 40;
            } else {
                p[0] = std::uint8_t(x ^ y), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x);
            }
        }
    const bool jpeg = out.size() > 4 && out.substr(out.size() - 4) == ".jpg";
    const bool progressive = kind == "progressive-noend";
    auto bytes = jpeg ? pictures::EncodeJpeg(512, 512, rgb, 95, progressive) : pictures::EncodeBmp(512, 512, rgb);
    if (jpeg && (kind == "pattern-noend" || kind == "progressive-noend")) bytes = pictures::WithoutEnd(bytes);
    if (jpeg && kind == "blocks-stray") bytes = pictures::WithStrayBytes(bytes);
    if (jpeg && kind == "blocks-app1") bytes = pictures::WithEmptyApp1(bytes);
    constexpr std::size_t k64MiB = std::size_t(64) << 20;
    if (jpeg && kind == "padded-jpeg") bytes = pictures::WithEmptySegments(bytes, (k64MiB - bytes.size()) / 4);
    if (!jpeg && kind == "padded-bmp") bytes.resize(k64MiB, 0);
    if (!pictures::WriteFile(out, bytes)) {
        std::fprintf(stderr, "mkpicture: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
