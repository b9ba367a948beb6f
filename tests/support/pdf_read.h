#pragma once
// Reading a written PDF back: pages, sizes, text and where it stands (through
// QtPdf), pictures of the pages, and the fonts and information that poppler's
// tools report.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPdfDocument;
class QTemporaryFile;

namespace support {

class PdfRead {
public:
    explicit PdfRead(const QByteArray& bytes);
    ~PdfRead();
    bool ok() const;
    int pages() const;
    QSizeF pageSize(int page) const;  // points
    QString text(int page) const;
    // Every page's text, joined by newlines.
    QString allText() const;
    // Bounds (points, from the page's top left) of the n-th occurrence of
    // the text on the page; an empty rectangle when it is not there.
    QRectF find(int page, const QString& needle, int occurrence = 0) const;
    // The page drawn on white at that many pixels per point.
    QImage render(int page, double scale = 2) const;
    // The file on disk (for the poppler tools).
    QString path() const;

private:
    std::unique_ptr<QTemporaryFile> file_;
    std::unique_ptr<QPdfDocument> doc_;
};

// Font names that pdffonts lists (subset prefixes removed), and whether each is embedded.
struct PdfFont {
    QString name;
    bool embedded = false;
};
QList<PdfFont> pdfFonts(const QString& path);
// The first page drawn by poppler's pdftoppm (a renderer other than the one the
// program draws with) at the resolution; a null picture when the tool fails.
QImage popplerPage(const QByteArray& pdf, int dpi = 300);
// One field ("Title", "Pages", "Page size") of pdfinfo.
QString pdfInfo(const QString& path, const QString& field);
// The bounding box of the dark pixels of a picture (pixels darker than the threshold).
QRect inkBounds(const QImage& img, int threshold = 200);
// The symbols zbarimg finds in a picture, as "TYPE:data" lines ("EAN-13:4780000000014",
// "CODE-128:AB-17", "QR-Code:..."), in its order; empty when it finds none.
QStringList scanSymbols(const QImage& img);

} // namespace support
