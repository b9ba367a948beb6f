#pragma once
// The two welcomes of a first run: the desk card over the live app (the
// chapters, the time they take and, for the owner, the start checklist) and
// the employee's full screen (which chapters the owner's permissions open).

#include "screens/onboarding/onb_chapters.h"
#include "screens/onboarding/onb_intro.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace onb_welcome {

// The full body when the run holds every one of the main six chapters.
QString bodyKey(const QList<TourChapter>& chapters);
// The shop's name and type's name in upper case; empty without either.
QString kicker(const std::optional<JsonView>& shop);
// n × 7 / 10 rounded down, at least 1.
int minutes(int n);
// "n BO'LIM · TAXMINAN m DAQIQA".
QString countLine(int n);
// The ring's count: 0 while the checklist loads.
int ringDone(const std::optional<QList<OnbCheckItem>>& items);
// The owner (no permission list) gets the checklist panel and its reads.
bool ownerPanel();

// The employee welcome.
// The first character, upper-cased, of each of the first two words; "?" for no name.
QString initials(const QString& name);
QString greeting(const QString& name);
struct StaffRow {
    QString id;
    QString titleKey;
    QString glyph;
    QString label;
    bool active = false;
    bool operator==(const StaffRow&) const = default;
};
// One row per chapter of the fixed ten, numbered in order among the run's chapters.
QList<StaffRow> staffRows(const QStringList& runIds);
// "n ta bo'lim · taxminan n + 1 daqiqa · namunalar saqlanmaydi".
QString staffBottomLine(int n);
// The signed-in employee's name, trimmed.
QString employeeName();

} // namespace onb_welcome

class OnbButton;
class OnbChecklist;
class OnbClose;
class OnbRing;
class OnbTextButton;
class QVBoxLayout;

// A chapter's glyph and title in a chip that does not react to taps.
class OnbChapterChip : public QWidget {
    Q_OBJECT
public:
    OnbChapterChip(const QString& glyph, const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString glyph_, title_;
};

// The card the desk layout shows over the live app at the start of a run.
class OnbDeskWelcome : public QWidget {
    Q_OBJECT
public:
    explicit OnbDeskWelcome(QWidget* parent = nullptr);
    OnbChecklistLoad* state() const { return state_; }
    void rebuild();
    // The card: at most 900 by 580, centred.
    QWidget* card() const { return card_; }
    static QRect cardRect(const QSize& area);
    QWidget* rightPanel() const { return right_; }
    OnbRing* ring() const { return ring_; }
    QString ringText() const { return ringText_; }
    QWidget* spinner() const { return spinner_; }
    OnbChecklist* checklist() const { return list_; }
    QList<OnbChapterChip*> chips() const { return chips_; }
    OnbButton* startButton() const { return start_; }
    OnbButton* laterButton() const { return later_; }
    OnbClose* closeButton() const { return close_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    OnbChecklistLoad* state_;
    QWidget* card_ = nullptr;
    QWidget* right_ = nullptr;
    OnbRing* ring_ = nullptr;
    QString ringText_;
    QWidget* spinner_ = nullptr;
    OnbChecklist* list_ = nullptr;
    QList<OnbChapterChip*> chips_;
    OnbButton* start_ = nullptr;
    OnbButton* later_ = nullptr;
    OnbClose* close_ = nullptr;
};

// The employee's full screen at the start of a run on the phone.
class OnbStaff : public QWidget {
    Q_OBJECT
public:
    explicit OnbStaff(QWidget* parent = nullptr);
    QString avatarText() const { return initials_; }
    // Row i's label as shown.
    QStringList rowLabels() const { return labels_; }
    QString bottomLine() const { return bottom_; }
    OnbTextButton* skipButton() const { return skip_; }
    OnbButton* startButton() const { return start_; }

private:
    QString initials_;
    QStringList labels_;
    QString bottom_;
    OnbTextButton* skip_ = nullptr;
    OnbButton* start_ = nullptr;
};
