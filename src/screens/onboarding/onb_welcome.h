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
