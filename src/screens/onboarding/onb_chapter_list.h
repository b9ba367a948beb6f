#pragma once
// The tour's chapter list: how far the run has come, continue, start over or
// any single chapter. Everything is read from the controller on each build.

#include "screens/onboarding/onb_chapters.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

namespace onb_chapter_list {

struct Summary {
    int total = 0;
    int done = 0;
    int remaining = 0;
    int next = -1;  // the first chapter not completed; -1 when all are
};
Summary summary(const QList<TourChapter>& chapters, const QSet<QString>& completed);
// "d / t bo'lim o'tildi".
QString progressText(const Summary& s);
// "~ n daqiqa qoldi": a minute a remaining chapter.
QString remainingText(const Summary& s);
// The bar's filled part, 0 without chapters.
double fill(const Summary& s);

enum class RowMark { Plain, Done, Next };
struct Row {
    int index = 0;
    QString glyph;
    QString title;  // "k. title"
    QString steps;  // empty for a completed chapter
    RowMark mark = RowMark::Plain;
};
// The steps are counted without a context, so the assistant's steps all count.
QList<Row> rows(const QList<TourChapter>& chapters, const QSet<QString>& completed, bool desk);
// The pill's text of a row: empty on a plain row.
QString pillText(RowMark mark);

// The buttons: continue where the run stopped; clear the marks and start at the first.
void continueTour();
void startOver();
void startAt(int index);

} // namespace onb_chapter_list

class OnbButton;
class OnbClose;
class QVBoxLayout;

// A chapter's row: an accessible button that starts the chapter.
class OnbChapterRow : public QWidget {
    Q_OBJECT
public:
    OnbChapterRow(const onb_chapter_list::Row& row, QWidget* parent = nullptr);
    const onb_chapter_list::Row& row() const { return row_; }
    QString pillText() const { return pill_; }
    QColor tileFill() const;
    QColor background() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    onb_chapter_list::Row row_;
    QString pill_;
};

class OnbChapterList : public QWidget {
    Q_OBJECT
public:
    // modal: inside the desk card, as high as its content; else full screen with the rows scrolling.
    explicit OnbChapterList(bool modal, QWidget* parent = nullptr);
    bool modal() const { return modal_; }
    void rebuild();
    QList<OnbChapterRow*> rows() const { return rows_; }
    QString progressText() const { return progress_; }
    QString remainingText() const { return remaining_; }
    OnbButton* continueButton() const { return continue_; }
    OnbButton* restartButton() const { return restart_; }
    OnbClose* closeButton() const { return close_; }
    QWidget* bar() const { return bar_; }

private:
    bool modal_;
    QVBoxLayout* root_ = nullptr;
    QWidget* body_ = nullptr;
    QList<OnbChapterRow*> rows_;
    QString progress_, remaining_;
    OnbButton* continue_ = nullptr;
    OnbButton* restart_ = nullptr;
    OnbClose* close_ = nullptr;
    QWidget* bar_ = nullptr;
};
