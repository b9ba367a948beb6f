#pragma once
// The gallery's scenes: each builds one view with fixture data. Files in this
// folder add their scenes with a static gallery::Register; the program renders
// every scene in each theme, language and width.

#include <QImage>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace gallery {

struct Scene {
    QString name;                         // file-name safe: letters, digits, '-'
    std::function<QWidget*()> build;      // a new view, unparented
    int height = 0;                       // 0 = the view's own height for the width
    std::function<void()> before = {};    // run before the build (fixture state)
    std::function<void()> after = {};     // run after the picture is taken
    int width = 0;                        // 0 = the desk and phone widths; else only this one
    bool held = false;                    // a request is kept unanswered on purpose (a saving or loading
                                          // picture): the picture does not wait for its answer
};

// The scene with its request kept unanswered on purpose.
inline Scene holding(Scene s) {
    s.held = true;
    return s;
}

std::vector<Scene>& scenes();

struct Register {
    Register(QString name, std::function<QWidget*()> build, int height = 0) {
        scenes().push_back({std::move(name), std::move(build), height});
    }
    explicit Register(Scene s) { scenes().push_back(std::move(s)); }
};

// A vertical stack of views with a caption above each (component sheets).
QWidget* sheet(const std::vector<std::pair<QString, QWidget*>>& items);

// A sheet's content on the sheet's rounded surface, at most 560 wide, as it shows inside the sheet.
QWidget* onSheetSurface(QWidget* content, const QMargins& margins = QMargins(0, 8, 0, 0));

// Runs the event loop until the scene is still: every request answered (but a
// held scene's), no
// posted event left, Qt's animations at their end. Scenes that act once their
// data is in call it; the program calls it before every picture.
void settle();

// Writes an opaque picture to a PNG file; false (and no file) when it cannot.
bool writePng(const QImage& image, const QString& path);

} // namespace gallery
