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
