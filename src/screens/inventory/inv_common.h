#pragma once
// What the stock screen shares with the product card, the quick-edit panel and
// the batches: day counts, low-stock limits, grams, the small orders of sizes
// and finenesses, initials and tones, the saving of an exported file, the
// photo viewer and the product thumbnail.

#include "core/models/goods.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QFontMetricsF>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace decor {
class OneShot;
}

class QNetworkReply;

namespace inv_common {

// Whole days from now to the date, rounded up; a bare date is midnight UTC.
std::optional<int> daysTo(const std::optional<QString>& date);
// The moment a date text stands for (ms since the epoch), or none.
std::optional<int64_t> dateMs(const std::optional<QString>& date);
// Days from nowMs to a moment, rounded up.
int daysFrom(int64_t momentMs, int64_t nowMs);

// The product's threshold, else the default of the shop's profile.
double lowLimit(const Product& p);
double lowLimit(const Product& p, double profileDefault);

double gramsOf(const Product& p);

// Position in "375", "585", "750", "916", "925", "999"; 99 for any other.
int probaPos(const QString& proba);
// The size rule: true when a goes before b.
bool sizeBefore(const QString& a, const QString& b);
void sortSizes(QStringList& sizes);
void sortProbas(QStringList& probas);

QString initials(const QString& name);
// A row's name on at most two lines of that width: the first cut at a space
// where it can be, the second ended with "…" when the rest is longer.
QStringList twoNameLines(const QFontMetricsF& fm, const QString& name, qreal width);
// 0..3 for the tones "accent", "ok", "warn", "bad": stable across runs.
int toneIndex(const QString& name);
QString toneName(int index);

// "ombor-YYYY-MM-DD.xlsx" for the local date of now.
QString defaultExportName();
// The name a file is saved under: no path characters, no control characters,
// no outer blanks, always ".xlsx"; the fallback for a name that says nothing.
QString exportFileName(const QString& serverName, const QString& fallback);
// A name in the folder that no file has yet: "a.xlsx", "a (2).xlsx", ...
QString freeName(const QString& folder, const QString& name);
// Writes the bytes into the Downloads folder (else the documents folder) under
// a free name, opens the file and gives its full path. Throws when it cannot.
QCoro::Task<QString> saveDownloadedFile(QByteArray bytes, QString name);

// Opens the full-screen viewer over the whole window; completes when it closes.
QCoro::Task<void> openPhotoViewer(QWidget* context, QString url, QString caption, QWidget* from = nullptr);
// The address made absolute; nothing for none.
void openPhotoView(QWidget* context, const std::optional<QString>& address, const QString& caption,
                   QWidget* from = nullptr);

} // namespace inv_common

// The product's picture in a rounded square, or the boxes glyph; a tap on a
// picture opens the viewer.
class InvThumb : public QWidget {
    Q_OBJECT
public:
    InvThumb(const Product& product, qreal size, bool tappable = true, QWidget* parent = nullptr);
    qreal radius() const { return 0.29 * size_; }
    qreal glyphSize() const { return 0.46 * size_; }
    int decodeWidth() const { return qRound(size_ * 3); }
    std::optional<QString> address() const { return url_; }
    bool showsPlaceholder() const;
    QSize sizeHint() const override { return QSize(qCeil(size_), qCeil(size_)); }
    // The placeholder or the picture in a rect (the list delegate paints with it too).
    static void paint(QPainter& p, const QRectF& r, const std::optional<QPixmap>& image, const QWidget* w);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Product product_;
    qreal size_;
    bool tappable_;
    std::optional<QString> url_;
};

// The photo viewer: black backdrop that fades as the photo is dragged down,
// zoom between 1 and 5, swipe down to close.
class PhotoViewerPage : public QWidget {
    Q_OBJECT
public:
    PhotoViewerPage(QString url, QString caption, QWidget* parent = nullptr);
    double drag() const { return drag_; }
    double backdropOpacity() const;
    double scale() const { return scale_; }
    bool zoomed() const { return scale_ > 1.01; }
    void setScale(double s, QPointF around = {});
    QRectF imageRect() const;
    bool failed() const { return failed_; }
    // The pointer steps (the mouse and touch events come through them).
    void pointerDown(QPointF pos);
    void pointerMove(QPointF pos);
    void pointerUp();
    void pointerCancel();
    void setImage(const QPixmap& pm);
    // The box the photo grows from on opening and shrinks back into on closing.
    void setHeroSource(QWidget* box);
    // Where the photo stands now: between the source box and its place while it grows or shrinks.
    QRectF heroRect() const;
    bool heroRunning() const;
    // Closes, after the photo has shrunk back into its source box when that is still shown.
    void leave();
    static constexpr int kHeroMs = 300;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void reset();
    QString url_, caption_;
    QPixmap image_;
    bool failed_ = false;
    double drag_ = 0, scale_ = 1;
    QPointF pan_, lastPan_;
    std::optional<QPointF> dragStart_;
    int pointers_ = 0;
    class QLabel* captionLabel_ = nullptr;
    QWidget* close_ = nullptr;
    std::optional<QRectF> sourceBox() const;
    QPointer<QWidget> heroSource_;
    double hero_ = 1;  // 0 in the source box, 1 in place
    bool heroBack_ = false;
    bool heroPlayed_ = false;
    double heroBackFrom_ = 1;
    decor::OneShot* heroRun_ = nullptr;
};

// The EAN-13 bars of a code in a white box, the code under them; a code that
// is not 13 digits shows only its text.
class Ean13View : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarsWidth = 190;
    static constexpr int kSideMargin = 12;
    static constexpr int kTopMargin = 6;
    Ean13View(const QString& code, qreal barHeight, QWidget* parent = nullptr);
    // The 95 modules, none when the code cannot be drawn.
    const std::optional<QString>& modules() const { return modules_; }
    // The white box, absent without bars.
    QWidget* barsBox() const { return box_; }
    class QLabel* codeLabel() const { return label_; }

private:
    std::optional<QString> modules_;
    QWidget* box_ = nullptr;
    class QLabel* label_ = nullptr;
};
