#pragma once
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

namespace kurbo::platform {

enum class ScaleMode { Pixel, Twip, Millimetre };
enum class DrawMode { CopyPen, XorPen };
enum class Pointer { Arrow, Crosshair };

// The picture surface: a widget with a persistent off-screen image that it paints from.
// Everything drawn with persistent drawing on goes into that image; with it off, figures go
// to an on-screen overlay that is combined with the image by exclusive-or when painting, so
// the image itself is never touched. Colours are packed red + 256 * green + 65536 * blue.
//
// It knows nothing of the Mandelbrot set or of the program state. Pixels set by pset,
// SetPixelV or through scanLine() do not repaint anything: refresh() or refreshRows() shows
// them. Boxes are few, so each one schedules a repaint of its own area for the next paint.
class Grafik : public QWidget {
    Q_OBJECT
public:
    explicit Grafik(QWidget* parent = nullptr);

    // The unit in which sizes are set and read. Pixels unless a caller switches it for a
    // moment; twips and millimetres follow the screen's logical dots per inch.
    void setScaleMode(ScaleMode mode);
    ScaleMode scaleMode() const { return m_scaleMode; }
    // Inner size in the current unit. A size set in pixels reads back unchanged.
    double scaleWidth() const;
    double scaleHeight() const;
    // The picture's size in its own pixels. On a scaled display these are the screen's device
    // pixels, so the picture is as sharp as on an unscaled one; every coordinate the picture
    // takes or reports (sizes, points, boxes, mouse positions) is in these pixels.
    int pixelWidth() const { return m_image.width(); }
    int pixelHeight() const { return m_image.height(); }
    // Sets the picture's size in the current unit (rounded to whole pixels). The image keeps
    // its content at the top left; new area shows the window colour.
    void setPictureSize(double width, double height);

    // Discards everything drawn (image and overlay) and the palette: the picture shows only
    // the window colour.
    void clear();
    // Gives the picture a palette picture: point drawing then maps colours to the nearest
    // palette entry. Discards what was drawn, as clear() does.
    void setPalettePicture(std::span<const std::uint32_t> palette);
    bool hasPalette() const { return !m_palette.empty(); }

    // Point drawing through the palette of the background picture (the exact colour when there
    // is none).
    void pset(int x, int y, std::uint32_t colour);
    // Sets one pixel of the image directly; outside the image nothing happens.
    void SetPixelV(int x, int y, std::uint32_t colour);
    // One row of the image as 32-bit ARGB for drawing many pixels at once; y must lie inside.
    QRgb* scanLine(int y);

    void setDrawMode(DrawMode mode) { m_drawMode = mode; }
    DrawMode drawMode() const { return m_drawMode; }
    void setPenWidth(int width) { m_penWidth = width; }
    int penWidth() const { return m_penWidth; }
    void setPersistentDrawing(bool on) { m_persistent = on; }
    bool persistentDrawing() const { return m_persistent; }

    // Outlined boxes in pixel coordinates, by two opposite corners or by the top left corner
    // with width and height. An XOR box drawn twice leaves every pixel as it was.
    //
    // Each coordinate is rounded to the nearest pixel, halves to even; the sized form adds the
    // width and height to the corner before rounding, so (l, t, w, h) is exactly the box with
    // corners (l, t), (l + w, t + h). Width 1 is the one-pixel outline through both corners,
    // right and bottom included; width 2 adds a ring just outside it, so a point becomes a
    // 3 x 3 block and a flat line three rows. Each outline pixel is drawn exactly once, and
    // the figure is clipped to the picture.
    //
    // With persistent drawing off the figure goes to the overlay: XOR adds the pen colour to
    // it, copy makes the screen show the pen colour over the image as it stands when drawn.
    void drawBox(double x1, double y1, double x2, double y2, std::uint32_t colour);
    void drawBoxSized(double left, double top, double width, double height, std::uint32_t colour);

    // Copies the image to the screen now (no event loop needed).
    void refresh();
    // Copies the rows first to last (inclusive) of the image to the screen now.
    void refreshRows(int first, int last);

    void setPointer(Pointer pointer);
    Pointer pointer() const { return m_pointer; }

    // The persistent image, as the clipboard, bitmap files and printing take it. It carries
    // the screen's resolution, so bitmap files and device queries on it see that.
    const QImage& image() const { return m_image; }
    // The screen as painted: the image combined with the overlay by exclusive-or.
    QImage screenImage() const;

    // Dots per inch of the picture's own pixels on the screen it is on (the logical resolution
    // times the device pixel ratio).
    double dpiX() const;
    double dpiY() const;

signals:
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, float x, float y);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, float x, float y);
    // The mouse wheel turned by whole notches over the picture, at (x, y) in picture pixels:
    // positive away from the user, negative towards. Finer steps (a touchpad's) add up until
    // they make a notch.
    void wheelTurned(int notches, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Brings image and overlay to the widget's size, keeping their content at the top left.
    void fitImageTo(QSize pixels);
    QImage composedWithOverlay(const QRect& area) const;
    double ratio() const;
    QSize logicalSizeFor(QSize pixels) const;
    QRect logicalRectFor(const QRect& pixels) const;
    QRgb windowColour() const;
    std::uint32_t nearestPaletteColour(std::uint32_t colour) const;

    int m_wheelAngle = 0; // eighths of a degree turned and not yet given out as a notch
    ScaleMode m_scaleMode = ScaleMode::Pixel;
    DrawMode m_drawMode = DrawMode::CopyPen;
    Pointer m_pointer = Pointer::Arrow;
    int m_penWidth = 1;
    bool m_persistent = true;
    QImage m_image;
    QImage m_overlay;
    // False while the overlay is known to be all zero, so painting can skip it.
    bool m_overlayInUse = false;
    std::vector<std::uint32_t> m_palette;
    // The last colour point drawing mapped through the palette, and what it became.
    std::uint32_t m_lastPsetColour = 0;
    std::uint32_t m_lastPsetMapped = 0;
};

// Converts a packed colour (red + 256 * green + 65536 * blue) to Qt's opaque ARGB and back.
constexpr QRgb ToQRgb(std::uint32_t colour) {
    return 0xff000000u | ((colour & 0xffu) << 16) | (colour & 0xff00u) | ((colour >> 16) & 0xffu);
}
constexpr std::uint32_t FromQRgb(QRgb rgb) {
    return ((rgb >> 16) & 0xffu) | (rgb & 0xff00u) | ((rgb & 0xffu) << 16);
}

} // namespace kurbo::platform
