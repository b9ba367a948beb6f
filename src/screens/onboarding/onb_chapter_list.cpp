#include "screens/onboarding/onb_chapter_list.h"

#include "core/i18n.h"
#include "screens/onboarding/onb_state.h"

#include <algorithm>

namespace onb_chapter_list {

Summary summary(const QList<TourChapter>& chapters, const QSet<QString>& completed) {
    Summary s;
    s.total = int(chapters.size());
    for (int i = 0; i < chapters.size(); ++i) {
        if (completed.contains(chapters[i].id)) {
            ++s.done;
        } else {
            ++s.remaining;
            if (s.next < 0) s.next = i;
        }
    }
    s.remaining = std::max(0, s.remaining);
    return s;
}

QString progressText(const Summary& s) {
    const QString d = QString::number(s.done);
    const QString t = QString::number(s.total);
    return i18n::tx(d + QStringLiteral(" / ") + t + QStringLiteral(" bo'lim o'tildi"),
                    d + QStringLiteral(" / ") + t + QString::fromUtf8(" разделов пройдено"));
}

QString remainingText(const Summary& s) {
    const QString n = QString::number(s.remaining);
    return i18n::tx(QStringLiteral("~ ") + n + QStringLiteral(" daqiqa qoldi"),
                    QStringLiteral("~ ") + n + QString::fromUtf8(" мин осталось"));
}

double fill(const Summary& s) { return s.total > 0 ? double(s.done) / s.total : 0.0; }

QList<Row> rows(const QList<TourChapter>& chapters, const QSet<QString>& completed, bool desk) {
    const Summary s = summary(chapters, completed);
    QList<Row> out;
    for (int i = 0; i < chapters.size(); ++i) {
        const TourChapter& c = chapters[i];
        Row r;
        r.index = i;
        r.glyph = c.glyph;
        r.title = QString::number(i + 1) + QStringLiteral(". ") + onb_chapters::tourText(c.title());
        const bool done = completed.contains(c.id);
        r.mark = done ? RowMark::Done : i == s.next ? RowMark::Next : RowMark::Plain;
        if (!done) {
            const QString n = QString::number(c.visibleSteps(desk).size());
            r.steps = i18n::tx(n + QStringLiteral(" qadam"), n + QString::fromUtf8(" шагов"));
        }
        out << r;
    }
    return out;
}

QString pillText(RowMark mark) {
    switch (mark) {
    case RowMark::Done: return i18n::tx(QString::fromUtf8("✓ O'tildi"), QString::fromUtf8("✓ Пройдено"));
    case RowMark::Next: return i18n::t(QStringLiteral("tourNext"));
    case RowMark::Plain: break;
    }
    return {};
}

void continueTour() { Onb::resumeTour(); }

void startOver() {
    Onb::instance().completed.clear();
    Onb::startTour(0);
}

void startAt(int index) { Onb::startTour(index); }

} // namespace onb_chapter_list
