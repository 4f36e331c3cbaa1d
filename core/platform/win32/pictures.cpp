// Picture boxes of the Win32 layer: a child window, a memory device context
// and a persistent image, drawn with StretchDIBits and read with GetDIBits.
// The layer never decodes a picture file: the core hands it pixels.
#include "../win32.h"

namespace plat {

namespace {
const char* const kBoxClass = "MW4PictureBox";

// Window procedure of every picture box. It paints from the box's memory DC and hands keys and
// mouse presses to the parent window.
LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        // Null until CreatePictureBoxWindow stores the pointer after CreateWindowExA returns, so a
        // paint arriving before that copies nothing; a box without a DC copies nothing either.
        auto* box = reinterpret_cast<PictureBoxImpl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (box && box->dc) BitBlt(dc, 0, 0, box->width, box->height, box->dc, 0, 0, SRCCOPY);
        EndPaint(window, &ps);
        return 0;
    }
    // Returning nonzero skips the background erase. The blit at WM_PAINT covers the window, which
    // NewImage sizes to the image.
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_KEYDOWN) return SendMessageA(GetParent(window), message, wParam, lParam);  // the owner's too
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
        // Presses go to the owner, which decides what they mean.
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        // Box coordinates become parent coordinates: with the box at (10, 20) in its parent, a
        // press at (5, 5) reaches the owner as (15, 25). The short casts keep negative positions
        // negative.
        MapWindowPoints(window, GetParent(window), &p, 1);
        return SendMessageA(GetParent(window), message, wParam, MAKELPARAM(p.x, p.y));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Created once, compatible with the screen, and kept until the destructor; every image of the box
// is selected into this same DC.
void EnsureDC(PictureBoxImpl& b) {
    if (b.dc) return;
    const ScreenDC screen;
    b.dc = CreateCompatibleDC(screen.dc);
}

// A new, empty persistent image of the given size, selected into the box's DC.
void NewImage(PictureBoxImpl& b, int width, int height) {
    EnsureDC(b);
    // A bitmap still selected into a DC cannot be deleted, so the bitmap saved in previous goes
    // back in first.
    if (b.image) {
        SelectObject(b.dc, b.previous);
        DeleteObject(b.image);
        b.image = nullptr;
    }
    b.width = width;
    b.height = height;
    // A width or height of zero or less gives a 1-pixel bitmap, yet width and height keep the
    // asked values, which painting and pixel reads then use.
    b.image = CreateCompatibleBitmap(ScreenDC().dc, width > 0 ? width : 1, height > 0 ? height : 1);
    b.previous = SelectObject(b.dc, b.image);
    RECT all{0, 0, width, height};
    // A new image starts as plain button-face colour, the same fill ClearPicture uses.
    FillRect(b.dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    if (b.window) SetWindowPos(b.window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void Show(PictureBoxImpl& b) {
    if (!b.window) return;
    // FALSE asks for no erase, and UpdateWindow sends WM_PAINT at once instead of waiting for the
    // message loop.
    InvalidateRect(b.window, nullptr, FALSE);
    UpdateWindow(b.window);
}

}  // namespace

PictureBox::PictureBox() : impl_(std::make_unique<PictureBoxImpl>()) {}
// Same order as NewImage: restore previous, delete the DC, then delete the bitmap, which by then
// is in no DC.
PictureBox::~PictureBox() {
    PictureBoxImpl& b = *impl_;
    if (b.dc) {
        if (b.image) SelectObject(b.dc, b.previous);
        DeleteDC(b.dc);
    }
    if (b.image) DeleteObject(b.image);
}

void CreatePictureBoxWindow(PictureBox& box, HWND parent, int x, int y, int id) {
    // The class is registered on the first call only, for the whole process.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BoxProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kBoxClass;
        RegisterClassA(&wc);
        registered = true;
    }
    PictureBoxImpl& b = box.impl();
    // The window takes the size of the box's current image; a later NewImage resizes it.
    b.window = CreateWindowExA(0, kBoxClass, "", WS_CHILD | WS_VISIBLE, x, y, b.width, b.height,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleA(nullptr), nullptr);
    // This is the pointer BoxProc reads to find the box's DC and size.
    SetWindowLongPtrA(b.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
}

void SetBoxBitmap(PictureBox& box, HBITMAP bitmap) {
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    PictureBoxImpl& b = box.impl();
    // Replaces the image with a blank one of the bitmap's size, then copies the bitmap into it.
    NewImage(b, info.bmWidth, info.bmHeight);
    {
        // Inside the braces, so the source DC and its selection end before Show repaints.
        const MemoryDC source(b.dc);
        const Selection selected(source.dc, bitmap);
        BitBlt(b.dc, 0, 0, info.bmWidth, info.bmHeight, source.dc, 0, 0, SRCCOPY);
    }
    b.hasPicture = true;
    Show(b);
}

void ClearPicture(PictureBox& box) {
    PictureBoxImpl& b = box.impl();
    if (b.dc && b.image) {
        RECT all{0, 0, b.width, b.height};
        FillRect(b.dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    }
    b.hasPicture = false;
    Show(b);
}

int BoxInnerWidth(const PictureBox& box) { return box.impl().width; }
int BoxInnerHeight(const PictureBox& box) { return box.impl().height; }

void ResizeBox(PictureBox& box, int width, int height) {
    PictureBoxImpl& b = box.impl();
    // With an image already at this size nothing changes and the picture stays; any other size
    // discards the content for a blank image.
    if (b.image && width == b.width && height == b.height) return;
    NewImage(b, width, height);
}

void GetBoxDIBits(const PictureBox& box, int lines, std::uint8_t* bits, std::uint8_t* info) {
    const PictureBoxImpl& b = box.impl();
    // Without an image, the caller's buffers are left as they were.
    if (!b.dc || !b.image) return;
    // GetDIBits wants the bitmap out of any device context while it reads.
    SelectObject(b.dc, b.previous);
    GetDIBits(b.dc, b.image, 0, UINT(lines), bits, reinterpret_cast<BITMAPINFO*>(info),
              DIB_RGB_COLORS);
    // Selected back so that painting and later drawing use the image again.
    SelectObject(b.dc, b.image);
}

void DrawDIBits(PictureBox& box, int width, int height, const std::uint8_t* bits,
                const std::uint8_t* info) {
    PictureBoxImpl& b = box.impl();
    // Only a draw into a box with no DC makes an image, at the drawn size. Other draws go into the
    // existing image unscaled, since the source and target rectangles are equal.
    if (!b.dc) NewImage(b, width, height);
    StretchDIBits(b.dc, 0, 0, width, height, 0, 0, width, height, bits,
                  reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS, SRCCOPY);
    b.hasPicture = true;
    Show(b);
}


std::uint32_t BoxPixel(const PictureBox& box, int x, int y) {
    const PictureBoxImpl& b = box.impl();
    // Outside the image, or with no DC, the answer is CLR_INVALID rather than a colour.
    if (!b.dc || x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
    return GetPixel(b.dc, x, y);
}

}  // namespace plat
