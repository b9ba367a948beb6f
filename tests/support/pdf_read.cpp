/*
 * Reads a finished PDF back along two paths. QtPdf loads the bytes from a temporary file that
 * lives as long as the reader, and page text, text positions and pictures come from that loaded
 * document. Child processes (pdffonts, pdfinfo, pdftoppm, zbarimg) do the rest, and their output
 * is parsed here; the reader's file path is what joins the two. Most failures surface as empty
 * results, so a caller has to tell "nothing found" from "could not read" itself.
 */
#include "pdf_read.h"

#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace support {

PdfRead::PdfRead(const QByteArray& bytes)
    : file_(std::make_unique<QTemporaryFile>(QStringLiteral("zelmora-XXXXXX.pdf"))),
      doc_(std::make_unique<QPdfDocument>()) {
    if (file_->open()) {
        // QtPdf opens the file by name, on its own, so the bytes must have left this object's
        // write buffer before the load.
        file_->write(bytes);
        file_->flush();
        doc_->load(file_->fileName());
    }
}

PdfRead::~PdfRead() = default;

bool PdfRead::ok() const { return doc_->status() == QPdfDocument::Status::Ready && doc_->pageCount() > 0; }
int PdfRead::pages() const { return doc_->pageCount(); }
QSizeF PdfRead::pageSize(int page) const { return doc_->pagePointSize(page); }
QString PdfRead::text(int page) const {
    // A no-break blank is a blank to a reader.
    QString t = doc_->getAllText(page).text();
    // One character replaces one, so an index into this text still fits the document's own text;
    // find() depends on that.
    t.replace(QChar::Nbsp, QLatin1Char(' '));
    return t;
}
QString PdfRead::path() const { return file_->fileName(); }

QString PdfRead::allText() const {
    QStringList all;
    for (int i = 0; i < pages(); ++i) all << text(i);
    return all.join(QLatin1Char('\n'));
}

QRectF PdfRead::find(int page, const QString& needle, int occurrence) const {
    const QString t = text(page);
    qsizetype at = -1;
    // Each search starts one character after the last hit, so occurrences may overlap: "aa" in
    // "aaa" is found at 0 and again at 1.
    for (int i = 0; i <= occurrence; ++i) {
        at = t.indexOf(needle, at + 1);
        if (at < 0) return {};
    }
    return doc_->getSelectionAtIndex(page, int(at), int(needle.size())).boundingRectangle();
}

QImage PdfRead::render(int page, double scale) const {
    const QSizeF pt = pageSize(page);
    const QSize px(qMax(1, qRound(pt.width() * scale)), qMax(1, qRound(pt.height() * scale)));
    const QImage drawn = doc_->render(page, px);
    QImage out(px, QImage::Format_RGB32);
    // QtPdf leaves unpainted parts of a page transparent; the white ground keeps them from reading
    // as dark pixels.
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, drawn);
    return out;
}

QList<PdfFont> pdfFonts(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {path});
    p.waitForFinished(30000);
    QList<PdfFont> out;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The first two lines are the column titles and the dashes under them.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (cols.size() < 5) continue;
        QString name = cols[0];
        const qsizetype plus = name.indexOf(QLatin1Char('+'));
        // A subset prefix is six letters and a plus: "ABCDEF+Inter" becomes "Inter".
        if (plus == 6) name = name.mid(7);
        // name type [encoding...] emb sub uni object ID: "emb" is the fifth column from the end.
        out << PdfFont{name, cols.size() >= 7 && cols[cols.size() - 5] == QLatin1String("yes")};
    }
    return out;
}

QImage popplerPage(const QByteArray& pdf, int dpi) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pdf"));
    {
        // The inner scope closes the file, so all of it is on disk before pdftoppm starts.
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return {};
    }
    QProcess run;
    // With -singlefile the tool adds no page number, so the result is exactly page.png.
    run.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                           QStringLiteral("-singlefile"), in, dir.filePath(QStringLiteral("page"))});
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) return {};
    return QImage(dir.filePath(QStringLiteral("page.png")));
}

QString pdfInfo(const QString& path, const QString& field) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    // The colon keeps "Page" from matching "Pages: 3" or "Page size: ...".
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':'))) return line.mid(field.size() + 1).trimmed();
    return {};
}

QRect inkBounds(const QImage& img, int threshold) {
    // The bounds start inverted, and x1 stays -1 when no pixel is dark. Both corners are
    // inclusive: one dark pixel at (5, 7) gives a 1 x 1 rectangle.
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < threshold) {
                x0 = qMin(x0, x);
                x1 = qMax(x1, x);
                y0 = qMin(y0, y);
                y1 = qMax(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

QStringList scanSymbols(const QImage& img) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.png"));
    if (!img.save(file)) return {};
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), file});
    // A loaded machine can take long over a large picture: a slow decoder is not a missing symbol.
    if (!p.waitForFinished(180000)) qWarning("zbarimg did not finish within 180 s");
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace support
