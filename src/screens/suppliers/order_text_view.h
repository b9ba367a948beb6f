#pragma once
// The order text as painted lines. An order of two thousand lines changes one
// line (or renumbers the rest) on every tick or typed key, so nothing here lays
// the whole text out again: a line's height comes from the advances of its
// head ("12. ") and tail, kept per text, and only a line that may not fit its
// width is broken; a paint lays out the lines it exposes. The text can be
// selected with the mouse and copied.

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

class OrderTextView : public QWidget {
    Q_OBJECT
public:
    explicit OrderTextView(const QString& text = {}, QWidget* parent = nullptr);
    ~OrderTextView() override;

    void setText(const QString& text);
    QString text() const { return text_; }
    QString selectedText() const;
    void selectAll();
    // The visual lines the text takes at a width (tests compare it with a fresh view).
    int visualLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    struct Pos {
        int line = 0, col = 0;
        bool operator<(const Pos& o) const { return line != o.line ? line < o.line : col < o.col; }
        bool operator==(const Pos& o) const = default;
    };
    qreal advance(const QString& part) const;
    int linesOf(int index, int width) const;
    void measure(int width) const;
    QTextLayout* layoutOf(int index) const;
    void fontChanged();
    Pos hit(const QPoint& p) const;
    qreal rowHeight() const;

    QString text_;
    QStringList lines_;
    // Kept across texts: advances by part, visual line counts by whole line at one width.
    mutable QHash<QString, qreal> advances_;
    mutable QHash<QString, int> wrapped_;
    mutable int wrappedWidth_ = -1;
    // Top of every line (and the end) at measuredWidth_.
    mutable std::vector<int> tops_;
    mutable int measuredWidth_ = -1;
    mutable QHash<QString, std::shared_ptr<QTextLayout>> layouts_;
    mutable int layoutWidth_ = -1;
    Pos anchor_, cursor_;
    bool selecting_ = false;
};
