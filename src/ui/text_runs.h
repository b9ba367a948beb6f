#pragma once
// One line made of text runs in their own fonts and colours on one baseline,
// always plain text (no markup), cut with an ellipsis at the end when the
// width runs out; optionally scaled down as a whole to fit instead.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

struct TextRun {
    QString text;
    QFont font;
    QColor color;
};

class TextRuns : public QWidget {
    Q_OBJECT
public:
    explicit TextRuns(QList<TextRun> runs, QWidget* parent = nullptr);
    const QList<TextRun>& runs() const { return runs_; }
    void setRuns(QList<TextRun> runs);
    // All runs joined.
    QString text() const;
    // Scale every run down together (not below 40 %) instead of cutting.
    void setScaleToFit(bool on);
    void setAlignment(Qt::Alignment a);
    // The factor the runs are drawn at for the current width (1 unless scaling).
    qreal scaleAt(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal naturalWidth() const;
    QList<TextRun> runs_;
    bool scale_ = false;
    Qt::Alignment align_ = Qt::AlignLeft;
};
